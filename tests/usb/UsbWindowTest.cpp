// The window program over the real USB stack: its hidapi backend finds the watch served through
// a USB HID gadget, imports the play data, and notices the cable pulled and put back, with udevd
// and with no udev daemon. Runs in the guest like usb_stack_tests.

#include "CButtonST.h"
#include "CTeeDeskDlg.h"
#include "ChildProgram.h"
#include "ConnectionState.h"
#include "GadgetDevice.h"
#include "GuestReport.h"
#include "HidapiBackend.h"
#include "RecordedMessageBoxes.h"
#include "ScriptedFileDialogs.h"
#include "SimulatedWatch.h"
#include "SpinUntil.h"
#include "TempDir.h"
#include "TransferPage.h"
#include "TransferRunner.h"
#include "UsbGadget.h"
#include "WatchRig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

using namespace teedesk;
using namespace teedesk::test;

namespace {

// Index of the play-data page, used to get the TransferPage whose button starts the import.
constexpr int kPlayDataTab = 0;
// A short page timer period, so the waits below need not sit through long timer ticks.
constexpr std::chrono::milliseconds kPageTimer{20};

// Runs a shell command and ignores its exit status; the outcome is judged only by the test's own
// assertions.
void Shell(const char* command) { [[maybe_unused]] const int status = std::system(command); }

// The parameter says whether a udev daemon runs during the case: true starts one, false leaves
// discovery to work without it.
class Window : public testing::TestWithParam<bool> {};

TEST_P(Window, ConnectsImportsAndSeesTheCablePulledAndPutBack)
{
    const bool withUdevd = GetParam();
    // The daemon is started, existing devices are replayed and the queue is settled before the
    // gadget appears.
    if (withUdevd)
        Shell("/lib/systemd/systemd-udevd --daemon --resolve-names=never >/dev/null 2>&1; "
              "udevadm trigger --action=add; udevadm settle --timeout=30");
    const OperationInputs& inputs = OperationInputs::For(kModelBandA);
    UsbGadget gadget("teedesk-window", kKnownModels[kModelBandA].vendorId, kKnownModels[kModelBandA].productId,
                     kKnownModels[kModelBandA].releaseNumber, {WatchInterface()}, kModelBandA);
    sim::WatchOptions options;
    options.modelIndex = kModelBandA;
    options.sessions = inputs.sessions;
    // The simulated watch serves the gadget's first node with the sessions behind the expected
    // CSV.
    sim::SimulatedWatch watch(std::make_unique<sim::GadgetDevice>(gadget.GadgetNode(0)), options);
    // The gadget is plugged before the watch, and both must succeed before any window is made.
    ASSERT_TRUE(gadget.Plug());
    ASSERT_TRUE(watch.Plug());

    {
        // The window's objects live in this scope, so they are destroyed before udevd is told to
        // exit.
        HidapiBackend backend;
        ScriptedFileDialogs fileDialogs;
        RecordedMessageBoxes messages;
        CTeeDeskDlg dialog(backend);
        dialog.SetDialogs(&fileDialogs, &messages);
        dialog.SetPageTimerPeriod(kPageTimer);
        dialog.show();
        auto* page = static_cast<TransferPage*>(dialog.page(kPlayDataTab));
        // Connected only when the global flag and the play-data page agree; the same check is used
        // again after the cable is put back.
        auto connected = [&] { return g_bDeviceConnected == 1 && page->connected(); };
        ASSERT_TRUE(SpinUntil(connected));

        TempDir folder;
        // Queues the answer the save dialog gives when the button asks where to write the CSV.
        fileDialogs.Answer(QString::fromStdString(folder.File("play.csv")));
        bool finished = false;
        // Connected before the click, so a transfer that finishes quickly cannot raise the signal
        // unseen.
        QObject::connect(&dialog.runner(), &TransferRunner::transferFinished, [&] { finished = true; });
        page->button()->click();
        ASSERT_TRUE(SpinUntil([&] { return finished; }));
        EXPECT_TRUE(messages.messages().isEmpty());
        EXPECT_EQ(FileText(folder.File("play.csv")), inputs.wholeCsv);

        gadget.PullCable();
        // Yields the elapsed milliseconds once both flags show the watch gone within 15000 ms, and
        // nothing otherwise.
        const std::optional<qint64> noticed = SpinUntil([&] { return g_bDeviceConnected == 0 && !page->connected(); },
                                                        15000);
        ASSERT_TRUE(noticed.has_value()) << "the window still shows the watch connected 15 s after the cable came out";
        // Printed as a figure so the time from pull to notice can be compared between the udevd
        // and no-udev runs.
        std::printf("figure: cable pulled to the window's notice (%s): %lld ms\n", withUdevd ? "udevd" : "no udev",
                    static_cast<long long>(*noticed));
        std::fflush(stdout);

        ASSERT_TRUE(gadget.Plug());
        EXPECT_TRUE(SpinUntil(connected)) << "the window did not find the watch plugged in again";
        watch.Unplug();
        dialog.close();
    }
    if (withUdevd)
        Shell("udevadm control --exit");
}

INSTANTIATE_TEST_SUITE_P(RealStack, Window, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Udevd" : "NoUdev"; });

} // namespace

// Widgets need a QApplication, so it is created before InitGoogleTest parses the arguments.
int main(int argc, char** argv)
{
    // Never shown on a screen: in the guest and while ctest lists the cases.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RunOrReportFromGuest("usb_window_tests");
}
