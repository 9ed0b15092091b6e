#pragma once

#include <stdexcept>
#include <string>

namespace zembra {

// The one error type of the search: a failing file-system call, carrying its errno.
// It passes out of the search untouched; the front ends show its message.
class EInOutError : public std::runtime_error {
  public:
    explicit EInOutError(int code);
    int code() const noexcept { return code_; }

  private:
    int code_;
};

// The user-facing text for an errno value, without the trailing full stop.
std::string ioErrorMessage(int code);

// The error box's text: the message followed by ".".
std::string errorBoxText(const EInOutError& e);

} // namespace zembra
