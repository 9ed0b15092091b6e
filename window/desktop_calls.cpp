/*
 * Turns a path into a percent-encoded file: URL and hands it to the desktop, through Qt's URL
 * opener or as a blocking call on the session bus. openFile and showInFolder only build requests
 * for the caller they are given, while callDesktop is the caller that carries them out. A false
 * result from the bus makes showInFolder open the folder instead.
 */
#include "desktop_calls.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QStringList>

namespace zembra::window {

namespace {

// The bus call blocks its thread, so this bounds the wait when a file manager is slow to reply.
constexpr int kBusTimeoutMs = 2000;

bool showItemsOnBus(const QUrl& url) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QString::fromLatin1(url.toEncoded())} << QString();
    // An error reply or a timeout comes back as another message type, so both count as failure.
    const QDBusMessage reply =
        QDBusConnection::sessionBus().call(call, QDBus::Block, kBusTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

bool callDesktop(const DesktopCall& call) {
    switch (call.kind) {
    case DesktopCall::Kind::OpenUrl:
        return QDesktopServices::openUrl(call.url);
    case DesktopCall::Kind::ShowItems:
        return showItemsOnBus(call.url);
    }
    return false;
}

QUrl fileUrl(std::string_view path) {
    const QByteArray bytes(path.data(), static_cast<qsizetype>(path.size()));
    return QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"), QUrl::StrictMode);
}

bool openFile(const DesktopCaller& call, std::string_view path) {
    return call({DesktopCall::Kind::OpenUrl, fileUrl(path)});
}

bool showInFolder(const DesktopCaller& call, std::string_view path) {
    if (call({DesktopCall::Kind::ShowItems, fileUrl(path)}))
        return true;
    const std::size_t slash = path.rfind('/');
    // A file directly under the root keeps the slash, so "/a.txt" gives "/" and not an empty path;
    // "/home/a.txt" gives "/home".
    const std::string_view folder = slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
    return call({DesktopCall::Kind::OpenUrl, fileUrl(folder)});
}

} // namespace zembra::window
