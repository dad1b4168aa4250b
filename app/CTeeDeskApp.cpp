/*
 * Turns the command line into either a printed answer or a run of the main window.
 * AnswerWithoutWindow handles help, version and usage errors before any application object needs a
 * display. Run parses the same line again, then takes the single-instance lock, starts the signal
 * listener, builds the HID backend stack and shows the dialog modally. Both parses define their
 * options through DefineOptions, so they accept the same line. ParseOptions returns 0 to go on, -1
 * when it answered, or else an exit status, and every caller maps -1 to 0.
 */
#include "CTeeDeskApp.h"

#include "AppName.h"
#include "BackendChoice.h"
#include "CTeeDeskDlg.h"
#include "DeviceModel.h"
#include "FirstPaintHook.h"
#include "InstanceLock.h"
#include "QtTranslation.h"
#include "QuitOnSignal.h"
#include "UiFont.h"

#include <QCommandLineParser>
#include <QTimer>

#include <chrono>
#include <cstdio>

const char* const CTeeDeskApp::kInstanceName = "Dravik GOLF";

namespace {

// Hidden options still parse but stay out of --help. Without a ScreenshotTaker the two screenshot
// options are not registered at all, so giving one is reported as an unknown option.
void DefineOptions(QCommandLineParser& parser, bool screenshots)
{
    parser.setApplicationDescription(
        QStringLiteral("TeeDesk: import play data, write course data and update the firmware of a LINKORA watch."));
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption hidDir(QStringLiteral("hid-dir"),
                              QStringLiteral("use the virtual HID bus in DIR instead of the system's HID devices"),
                              QStringLiteral("DIR"));
    QCommandLineOption simulate(
        QStringLiteral("simulate"),
        QStringLiteral("start a built-in simulated watch of MODEL (pin, bandF, bandA or 0, 1, 2) and use it"),
        QStringLiteral("MODEL"));
    QCommandLineOption device(QStringLiteral("device"), QStringLiteral("consider only the HID interface at PATH"),
                              QStringLiteral("PATH"));
    QCommandLineOption lockDir(QStringLiteral("lock-dir"), QStringLiteral("folder of the single-instance lock"),
                               QStringLiteral("DIR"));
    QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                  QStringLiteral("write pictures of the window into DIR and end"), QStringLiteral("DIR"));
    QCommandLineOption screenshotInputs(QStringLiteral("screenshot-inputs"),
                                        QStringLiteral("with --screenshot, also run each operation with the files in DIR"),
                                        QStringLiteral("DIR"));
    QCommandLineOption quitWhenShown(QStringLiteral("quit-when-shown"),
                                     QStringLiteral("print the wall-clock time the window was shown, and end"));
    for (QCommandLineOption* hidden : {&lockDir, &screenshot, &screenshotInputs, &quitWhenShown})
        hidden->setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions({hidDir, simulate, device, lockDir, quitWhenShown});
    if (screenshots)
        parser.addOptions({screenshot, screenshotInputs});
}

// Either help spelling counts, so the window-free pass and ParseOptions agree on when help was
// asked.
bool HelpAsked(const QCommandLineParser& parser)
{
    return parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"));
}

// -1 when the answer reached standard output, else the exit status 1.
int Answered()
{
    // A flush failure or an error flag on stdout, such as a closed pipe, turns the answer into
    // exit status 1 rather than a silent 0.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? -1 : 1;
}

// Called both on the temporary core object of the help pass and in the constructor, so the version
// text and help text match in both paths.
void SetNames()
{
    QCoreApplication::setApplicationName(QStringLiteral("teedesk"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TEEDESK_VERSION));
}

} // namespace

// Only reached once AnswerWithoutWindow returned nothing; Run later parses arguments() under the
// same names.
CTeeDeskApp::CTeeDeskApp(int& argc, char** argv, ScreenshotTaker screenshots)
    : QApplication(argc, argv), m_screenshots(screenshots)
{
    SetNames();
}

CTeeDeskApp::~CTeeDeskApp() = default;

// The single-dash check counts characters: "-platform" (9) returns nothing at once and leaves it
// to the application object, while "-h" and "-v" (2) are parsed here. `teedesk --version` gives -1
// from ParseOptions and so 0; `teedesk --bogus` gives 2.
std::optional<int> CTeeDeskApp::AnswerWithoutWindow(int argc, char** argv, ScreenshotTaker screenshots)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // The window system's own options (-platform, -style, ...) are known to the application
    // object alone; a line that holds one waits for it.
    for (const QString& argument : arguments.mid(1))
        if (argument.size() > 2 && argument.startsWith(QLatin1Char('-')) && !argument.startsWith(QStringLiteral("--")))
            return std::nullopt;

    // This first parse only decides whether help was asked; a parse error falls to the else
    // branch, which parses again and prints the message.
    QCommandLineParser look;
    DefineOptions(look, screenshots != nullptr);
    Options options;
    int status = 0;
    if (look.parse(arguments) && HelpAsked(look)) {
        // The help text names the program as started, which it takes from an application object.
        QCoreApplication core(argc, argv);
        SetNames();
        // The arguments are parsed through the core object so the usage line names the program as
        // that object reports it.
        status = ParseOptions(core.arguments(), screenshots != nullptr, options);
    } else {
        status = ParseOptions(arguments, screenshots != nullptr, options);
    }
    // 0 means the window is to start; -1 becomes exit 0 and any other status, such as 2, is
    // returned as is.
    if (status == 0)
        return std::nullopt;
    return status < 0 ? 0 : status;
}

// The checks run in a fixed order: parse error, help before version, stray arguments, then option
// conflicts. For example, `--hid-dir DIR --simulate pin` and `--simulate 7` both end with status 2
// after one line on stderr. The screenshot values are read only when those options were
// registered.
int CTeeDeskApp::ParseOptions(const QStringList& arguments, bool screenshots, Options& options)
{
    QCommandLineParser parser;
    DefineOptions(parser, screenshots);
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "teedesk: %s\n", qPrintable(parser.errorText()));
        return 2;
    }
    if (HelpAsked(parser)) {
        std::printf("%s", qPrintable(parser.helpText()));
        return Answered();
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("teedesk %s\n", TEEDESK_VERSION);
        return Answered();
    }
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "teedesk: unexpected argument '%s'\n", qPrintable(parser.positionalArguments().first()));
        return 2;
    }
    options.hidDirectory = parser.value(QStringLiteral("hid-dir"));
    options.simulateModel = parser.value(QStringLiteral("simulate"));
    options.devicePath = parser.value(QStringLiteral("device"));
    options.lockDirectory = parser.value(QStringLiteral("lock-dir"));
    if (screenshots) {
        options.screenshotDirectory = parser.value(QStringLiteral("screenshot"));
        options.screenshotInputs = parser.value(QStringLiteral("screenshot-inputs"));
    }
    options.quitWhenShown = parser.isSet(QStringLiteral("quit-when-shown"));
    if (!options.hidDirectory.isEmpty() && !options.simulateModel.isEmpty()) {
        std::fprintf(stderr, "teedesk: --hid-dir and --simulate cannot be used together\n");
        return 2;
    }
    if (!options.simulateModel.isEmpty() && !teedesk::ParseModel(options.simulateModel.toStdString())) {
        std::fprintf(stderr, "teedesk: unknown model '%s' for --simulate (pin, bandF, bandA, 0, 1, 2)\n",
                     qPrintable(options.simulateModel));
        return 2;
    }
    return 0;
}

// The lock lives in a member so it is held until the application object goes. A false result makes
// Run end with 0.
bool CTeeDeskApp::InitInstance(const Options& options)
{
    m_instanceLock = std::make_unique<InstanceLock>();
    return m_instanceLock->TryAcquire(QString::fromUtf8(kInstanceName), options.lockDirectory);
}

// A simulated model wins over the HID folder. ParseOptions has already rejected having both and
// has already checked the model, so ParseModel succeeds here. An empty hidDirectory is passed on
// as is.
bool CTeeDeskApp::CreateBackend(const Options& options)
{
    teedesk::BackendChoice choice;
    if (!options.simulateModel.isEmpty())
        choice.simulatedModel = teedesk::ParseModel(options.simulateModel.toStdString());
    else
        choice.hidDirectory = options.hidDirectory.toStdString();
    std::string problem;
    std::optional<teedesk::BackendStack> backends = teedesk::ChooseBackend(choice, problem);
    if (!backends) {
        std::fprintf(stderr, "teedesk: %s\n", problem.c_str());
        return false;
    }
    // Moved to the heap so the dialog's reference to top() stays valid until Run resets it.
    m_backends = std::make_unique<teedesk::BackendStack>(std::move(*backends));
    // A notice is printed but does not stop start-up.
    if (const std::string notice = m_backends->top().noticeProblem(); !notice.empty())
        std::fprintf(stderr, "teedesk: %s\n", notice.c_str());
    return true;
}

int CTeeDeskApp::Run()
{
    Options options;
    if (const int status = ParseOptions(arguments(), m_screenshots != nullptr, options); status != 0)
        return status < 0 ? 0 : status;
    // A second instance, or no lock at all, ends here without a word.
    if (!InitInstance(options))
        return 0;
    // Before the simulated watch's folder exists, so that no signal leaves it behind.
    QuitOnSignal quitOnSignal;
    // Only a backend that could not be built fails the run, with status 1.
    if (!CreateBackend(options))
        return 1;
    InstallFontSubstitutions();
    // After the options, so that help and usage errors stay in the terminal's English.
    InstallQtJapaneseTranslation();

    // Stays 0 unless a screenshot run reports failure.
    int status = 0;
    {
        CTeeDeskDlg dialog(m_backends->top(), options.devicePath.toStdString());
        // When both are given, --quit-when-shown wins over --screenshot.
        if (options.quitWhenShown) {
            new FirstPaintHook(dialog, [&dialog] {
                const auto now = std::chrono::system_clock::now().time_since_epoch();
                // The time is printed as whole nanoseconds since the clock's epoch on one line,
                // "shown-at-ns N".
                std::printf("shown-at-ns %lld\n",
                            static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
                // Flushed at once so a process reading the pipe sees the line before the program
                // ends.
                std::fflush(stdout);
                // Ending the dialog returns exec() with nothing left to run.
                dialog.done(0);
            });
        } else if (!options.screenshotDirectory.isEmpty()) {
            // status is captured by reference; this is sound because exec() returns inside this
            // block, before status is read.
            new FirstPaintHook(dialog, [this, &dialog, &status, directory = options.screenshotDirectory,
                                        inputs = options.screenshotInputs] {
                // A failed screenshot run gives exit status 1.
                status = m_screenshots(dialog, directory, inputs) ? 0 : 1;
                dialog.done(0);
            });
        }
        // Returns on done(), on the Exit button's reject, or when a signal exits the event loops.
        // The enclosing braces destroy the dialog, and with it its session, before the backend it
        // was built on.
        dialog.exec();
    }
    // The bus goes while a signal still ends the process through this teardown.
    m_backends.reset();
    // A signal wins over the run's own status; for example SIGTERM (15) gives 143.
    if (const int number = quitOnSignal.received(); number != 0) {
        std::fprintf(stderr, "teedesk: stopped by %s\n", QuitOnSignal::Name(number));
        return 128 + number;
    }
    return status;
}
