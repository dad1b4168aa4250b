#pragma once
// The application: one instance per user, the chosen HID backend, and the main window run
// until it ends.

#include <QApplication>
#include <QString>
#include <memory>
#include <optional>

class CTeeDeskDlg;
class InstanceLock;

namespace teedesk {
struct BackendStack;
} // namespace teedesk

class CTeeDeskApp : public QApplication {
    Q_OBJECT

public:
    // The name the single-instance lock is made from.
    static const char* const kInstanceName;

    // Pictures of the window into `directory` for --screenshot, running the operations with
    // the files in `inputs` when it is given; false when something did not go through. A
    // program given none has no such option.
    using ScreenshotTaker = bool (*)(CTeeDeskDlg& dialog, const QString& directory, const QString& inputs);

    // Before the application object, which needs a display: --help, --version and a wrong
    // option of ours are answered here. Nothing when the window is to start.
    static std::optional<int> AnswerWithoutWindow(int argc, char** argv, ScreenshotTaker screenshots = nullptr);

    CTeeDeskApp(int& argc, char** argv, ScreenshotTaker screenshots = nullptr);
    ~CTeeDeskApp() override;

    // Returns the process's exit status: 128 + the signal's number when one ended it.
    int Run();

private:
    struct Options {
        QString hidDirectory;
        QString simulateModel;
        QString devicePath;
        QString lockDirectory; // tests keep their instances apart with it
        QString screenshotDirectory;
        QString screenshotInputs;
        bool quitWhenShown = false;
    };

    // 0 = go on; -1 = answered (help, version), the exit status 0 unless the answer could not
    // be written; otherwise the exit status (after a message for a usage error).
    static int ParseOptions(const QStringList& arguments, bool screenshots, Options& options);
    bool InitInstance(const Options& options);
    bool CreateBackend(const Options& options);

    ScreenshotTaker m_screenshots;
    std::unique_ptr<InstanceLock> m_instanceLock;
    std::unique_ptr<teedesk::BackendStack> m_backends;
};
