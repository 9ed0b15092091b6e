#pragma once

#include "dialogs.h"
#include "file_table.h"
#include "log_export.h"
#include "search_set.h"

#include <QMainWindow>
#include <QPointer>
#include <QRect>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollArea;

namespace zembra {
enum class CheckMode;
class Display;
class EInOutError;
struct RunOptions;
} // namespace zembra

namespace zembra::window {

class DirectoryListBox;
class DriveComboBox;
class OptionsMenu;
class PathField;
class ReportPane;
class ResultsExport;
class WindowRun;

// The program's one window: set-up of the search set, the run, the report and its export.
// The components keep the names they have always had; the handlers are named by component
// and event, or by a short verb and noun. What the names stand for:
//
//   TForm1            this window                  Memo1          the report pane
//   DriveComboBox1    the mounted file systems     DirectoryListBox1  the directory shown
//   Edit1             the path field               ListBox1       the registered directories
//   DelFlag           消去する (for the next 追加)  SubDirChk      サブディレクトリーも検索する
//   AddButton         追加                         StartBtn       Start
//   Button1           初期化                       BitBtn1        閉じる(C)
//   ProgressBar1      the pair walk's progress     Label1         its "k/n" counter
//   FILE1 > KLOG1     LOGの出力                    FILE1 > Exit1  終了
//   Version1          Version                      Option1        the オプション menu
//   Label2            the line under the report that tells how a run ended
//   Results1          FILE1 > 結果を CSV で保存 / 結果を JSON で保存, with the removal options
//   CheckMethod       the Check方法 frame, whose buttons choose the mode a run takes:
//     ChkMtd1  ファイル名のみ   CheckMode::Name (0)
//     ChkMtd3  日付もチェック   CheckMode::Date (1)
//     ChkMtd0  厳密にチェック   CheckMode::Strict (2); CheckMode::Content (3) with
//                               「名前が違っても内容で比べる」 on
class TForm1 : public QMainWindow {
    Q_OBJECT

  public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Lays the window out for a screen of `logicalDpi`, from the design values each time.
    void applyScaling(int logicalDpi);

    DirectoryListBox* DirectoryListBox1 = nullptr;
    DriveComboBox* DriveComboBox1 = nullptr;
    QMenuBar* MainMenu1 = nullptr;
    QMenu* FILE1 = nullptr;
    QListWidget* ListBox1 = nullptr;
    ReportPane* Memo1 = nullptr;
    QCheckBox* DelFlag = nullptr;
    PathField* Edit1 = nullptr;
    QPushButton* AddButton = nullptr;
    QPushButton* StartBtn = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QAction* Version1 = nullptr;
    QCheckBox* SubDirChk = nullptr;
    QGroupBox* CheckMethod = nullptr;
    QRadioButton* ChkMtd3 = nullptr;
    QRadioButton* ChkMtd0 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* Button1 = nullptr;
    QAction* KLOG1 = nullptr;
    // The last run's records for scripts, with the removal options on (results_export.h).
    ResultsExport* Results1 = nullptr;
    QAction* Exit1 = nullptr;
    // The boxes the handlers show; replaceable so that a test can answer them.
    Dialogs dialogs;
    SaveDialog SaveDialog1{dialogs};
    QRadioButton* ChkMtd1 = nullptr;
    // The オプション menu after Version: the plan dialog and the trash.
    OptionsMenu* Option1 = nullptr;
    // The line under the report that tells how the last run ended, with the removal options
    // on: stopped and where, what its removals did, or that it found nothing.
    QLabel* Label2 = nullptr;
    // Under the registered directories, what a run leaves out (「除外…」), shown only when
    // anything is: 「除外: 2 個、1 KiB 以上」.
    QLabel* Label3 = nullptr;
    // Lets a test watch a run's display calls and act at a chosen step, as a user would at
    // that moment: it wraps the window's display, forwarding every call. It is called on the
    // run's thread.
    std::function<std::unique_ptr<Display>(Display& window)> wrapRunDisplay;

    // The search set and the file table live as long as the window.
    const SearchSet& searchSet() const { return searchSet_; }
    const FileTable& fileTable() const { return fileTable_; }

    // Whether a run is under way: from Start to runEnded().
    bool running() const { return run_ != nullptr; }
    // Shows at once all that the run under way has told so far, as the window does every 50 ms.
    void showRunProgress();

  signals:
    // A run has ended, and the window shows how: the results state, and its boxes answered.
    void runEnded();

  public slots:
    void DriveSel();
    void DirSet();
    void AddButtonClick();
    void FormInit();
    void StartBtnClick();
    void Version1Click();
    void DelSel();
    void Button1Click();
    void Exit1Click();
    void KLOG1Click();
    // A signal asks the program to end (SIGTERM, SIGHUP, SIGINT): a run under way stops as
    // はい stops it, its report kept, then the window closes and the program ends.
    void endOnSignal();

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void createClientArea();
    void createControls();
    void createCheckMethod();
    void createMenus();
    void showComparisonByContents();
    void setHints();
    void createTabOrder();
    void connectHandlers();
    void showStartDirectory();
    void fitMemoToClient();
    void showExclusions();
    void fitListToExclusions();
    void fitFrameToOuterSize();
    bool pressCloseOnKeyC(QObject* watched, QEvent* event);
    bool pressesCloseButton(QObject* watched, QEvent* event) const;
    bool checkNextOnArrow(QObject* watched, QEvent* event);
    void enterMenuBar();
    void holdMenuBarFocus();
    void leaveMenuBarIfDone();
    void leaveMenuBar();
    bool menuBarKey(QObject* watched, QEvent* event);
    std::array<QRadioButton*, 3> checkMethodButtons() const;
    void showSetUpView();

    void InitSearch();
    CheckMode checkMode() const;
    RunOptions runOptions() const;
    // The window after a run: the results state, and what the run has to say.
    void endRun();
    // Whether the window tells how a run ended: with either removal option on. With both off
    // it is the original's, which tells nothing.
    bool tellsRunEnd() const;
    void showRunEnd(WindowRun& run);
    void showNote(const QString& text);

    void quitNow();

    QScrollArea* scrollArea_ = nullptr;
    QWidget* client_ = nullptr;
    std::vector<std::pair<QWidget*, QRect>> design_;
    int memoHeight_ = 0;
    QRect listDesign_; // the registered directories' place, the summary's included
    // The line that says a run was stopped, which ends its log too.
    std::string stoppedLine_;
    bool frameFitted_ = false;
    bool quitting_ = false; // a signal asked the program to end
    // The control that had the focus before F10 gave it to the menu bar.
    QPointer<QWidget> focusBeforeMenu_;

    SearchSet searchSet_;
    FileTable fileTable_;
    // While a run is under way; it works on the table, so it goes first.
    std::unique_ptr<WindowRun> run_;
};

} // namespace zembra::window
