/*
 * Builds each model's test inputs once and drives one simulated watch through the real device
 * link. OperationInputs::For caches one MakeInputs result per model behind a mutex. That result is
 * a course file, a firmware file and cut sessions, all written into its own temporary folder, plus
 * the CSV and version text an operation should yield. WatchRig builds a DeviceSession on the test
 * bus's backend and plugs a watch that serves those sessions. ConnectOnce sets g_bDeviceConnected,
 * which PageHost reads on every call. Run then runs one operation on its own thread and aborts the
 * process if it outlasts kHangBound.
 */
#include "WatchRig.h"

#include "ConnectionState.h"
#include "Converted.h"
#include "CourseFormat.h"
#include "CourseMaker.h"
#include "CourseWriter.h"
#include "FirmwareMaker.h"
#include "PlayDataDownload.h"
#include "VersionByte.h"
#include "VersionText.h"
#include "WriteFirmware.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace teedesk::test {

namespace {

// A failed open or write leaves the stream bad, and the single check after the write catches both.
// The throw stops MakeInputs rather than handing on a path to a missing or partial file.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// Reads the file whole, as raw bytes. nullopt means the file could not be opened, which Run
// reports as no CSV created, as distinct from an empty one.
std::optional<std::string> Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::unique_ptr<OperationInputs> MakeInputs(uint16_t model)
{
    auto inputs = std::make_unique<OperationInputs>();
    inputs->model = model;

    // The course fixture of the model's file version: a few courses, 53 or so blocks.
    const char* fixture = RequiredFormatVersion(model) == 4 ? "banda-v4.json" : "kanto-v2.json";
    std::ifstream description(std::string(RELIABILITY_COURSE_FIXTURES) + "/" + fixture);
    const std::vector<uint8_t> course =
        tools::MakeCourseFile(tools::ParseCourseDescription(nlohmann::json::parse(description)));
    // The course and firmware files live in the inputs' own folder, so they last as long as the
    // cached inputs.
    inputs->coursePath = inputs->folder.File("course.dat");
    WriteFile(inputs->coursePath, course);
    CourseImage image;
    // The course file is also run through PrepareCourseImage, so the inputs carry the image the
    // watch should receive. A fixture that does not come out Ready throws here rather than failing
    // later tests obscurely.
    if (PrepareCourseImage(inputs->coursePath, model, image) != CoursePrepareStatus::Ready)
        throw std::runtime_error("the course fixture does not build");
    inputs->courseImage.assign(image.data(), image.data() + image.size());

    // Three blocks, the last one short.
    tools::FirmwareRecipe recipe;
    recipe.modelIndex = model;
    recipe.bodySize = 600;
    recipe.seed = 77;
    inputs->firmware = tools::MakeFirmware(recipe).bytes;
    inputs->firmwarePath = inputs->folder.File("firmware.bin");
    WriteFile(inputs->firmwarePath, inputs->firmware);

    // Two rounds cut to four blocks each, the last one short.
    inputs->sessions = sim::GenerateSessions(5, 2, model);
    // The truncation happens before Converted and before any rig copies the sessions, so wholeCsv
    // matches what a watch given these same vectors serves.
    for (std::vector<uint8_t>& session : inputs->sessions)
        session.resize(1000);
    inputs->wholeCsv = Converted(model, inputs->sessions);
    // With no sessions at all, Converted yields the CSV an import writes when it fetches nothing.
    inputs->headOnlyCsv = Converted(model, {});

    // The version bytes are the simulated watch's defaults, so versionText matches only a rig
    // whose options leave the firmware and Bluetooth versions unchanged.
    sim::WatchOptions defaults;
    uint8_t payload[kBlockSize] = {};
    payload[VersionByte::FirmwareMinor] = defaults.firmwareMinor;
    payload[VersionByte::FirmwareMajor] = defaults.firmwareMajor;
    payload[VersionByte::FirmwareThird] = defaults.firmwareThird;
    payload[VersionByte::BluetoothMinor] = defaults.bluetoothMinor;
    payload[VersionByte::BluetoothMajor] = defaults.bluetoothMajor;
    payload[VersionByte::BluetoothThird] = defaults.bluetoothThird;
    inputs->versionText = FormatVersionText(payload, model);
    return inputs;
}

} // namespace

// The empty string comes back only for a value outside the four enumerators.
const char* OperationName(Operation operation)
{
    switch (operation) {
    case Operation::Version: return "Version";
    case Operation::ImportPlay: return "ImportPlay";
    case Operation::UpdateCourse: return "UpdateCourse";
    case Operation::UpdateFirmware: return "UpdateFirmware";
    }
    return "";
}

// The function-local mutex and map last for the whole test program. The lock covers both the
// lookup and the construction, so concurrent callers for one model wait and then get the same
// object, built once.
const OperationInputs& OperationInputs::For(uint16_t model)
{
    static std::mutex mutex;
    static std::map<uint16_t, std::unique_ptr<OperationInputs>> made;
    std::lock_guard lock(mutex);
    // operator[] inserts a null pointer for a model not seen before. If MakeInputs then throws,
    // that null entry stays and the next call tries again.
    std::unique_ptr<OperationInputs>& inputs = made[model];
    if (!inputs)
        inputs = MakeInputs(model);
    return *inputs;
}

// Reads the global on every call instead of keeping a copy, so a change made by ConnectOnce or the
// watcher shows at once.
bool PageHost::IsConnected() { return g_bDeviceConnected != 0; }

void PageHost::LockTransfer()
{
    // The global is raised before the recorder notes the lock and lowered after it notes the
    // release, so the flag spans everything the recorder sees.
    g_bTransferBusy = 1;
    RecordingHost::LockTransfer();
}

void PageHost::UnlockTransfer()
{
    RecordingHost::UnlockTransfer();
    g_bTransferBusy = 0; // last, as the page's release does
}

WatchRig::WatchRig(const OperationInputs& inputs, sim::WatchOptions options, std::chrono::milliseconds timeLimit)
    : inputs_(inputs), session_(BackendStack{{}, bus_.Backend(), {}}, {{}, timeLimit})
{
    // The watch always takes the inputs' model. It also takes the inputs' sessions, unless the
    // caller supplied sessions of its own.
    options.modelIndex = inputs.model;
    if (options.sessions.empty())
        options.sessions = inputs.sessions;
    watch_ = bus_.Watch(sim::DefaultSocketName(inputs.model), options);
    // A plug failure throws, so no rig exists without a plugged watch.
    if (!watch_->Plug())
        throw std::runtime_error("the simulated watch does not plug");
}

// Clears the global busy flag so that a rig torn down mid-transfer does not leave the next test
// seeing a held lock.
WatchRig::~WatchRig() { g_bTransferBusy = 0; }

void WatchRig::HandleRemovals() { session_.RouteRemovals(RunAtOnce); }

bool WatchRig::ConnectOnce()
{
    // Identify runs only after Discover succeeds. Any failure writes 0, so a failed attempt also
    // clears an earlier connection.
    const bool connected = link().Discover() && link().Identify();
    g_bDeviceConnected = connected ? 1 : 0;
    return connected;
}

void WatchRig::StartWatcher(std::chrono::milliseconds pollPeriod) { session_.StartWatcher(pollPeriod); }

int WatchRig::watcherChecks() const { return session_.watcherChecks(); }

// Polls every 2 ms against the steady clock. With a zero limit, it returns true only if the flag
// is already 1.
bool WatchRig::WaitConnected(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (g_bDeviceConnected != 1) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

OperationRun WatchRig::Run(Operation operation, TransferHost& host)
{
    std::error_code ignored;
    // Removes any play.csv left by an earlier run so that csv below reflects this run alone; a
    // missing file is not an error.
    std::filesystem::remove(csvPath(), ignored);

    // Captures this and host by reference. Both outlive the thread, because Run either collects
    // the result or aborts the process.
    auto body = [this, operation, &host] {
        OperationRun run;
        switch (operation) {
        case Operation::Version:
            run.versionText = QueryVersionText(link());
            break;
        case Operation::ImportPlay:
            run.sessionCount = CountSessions(link());
            // A failed count (nullopt) or a count of zero skips the download, leaving workerRan
            // false and result at its default.
            if (run.sessionCount && *run.sessionCount != 0) {
                run.workerRan = true;
                run.result = DownloadPlayData(link(), csvPath(), *run.sessionCount, host);
            }
            // Read even when no download ran, so a test can tell whether a file was created at
            // all.
            run.csv = Contents(csvPath());
            break;
        case Operation::UpdateCourse:
            run.workerRan = true;
            run.result = WriteCourseImage(link(), inputs_.coursePath, host);
            break;
        case Operation::UpdateFirmware:
            run.workerRan = true;
            run.result = WriteFirmware(link(), inputs_.firmwarePath, host);
            break;
        }
        // Set only when the body returns normally; an exception thrown inside comes out of get()
        // instead.
        run.finished = true;
        return run;
    };
    std::future<OperationRun> running = std::async(std::launch::async, body);
    // std::launch::async never defers, so any status but ready means the operation is still
    // running after kHangBound (30 s).
    if (running.wait_for(kHangBound) != std::future_status::ready) {
        // Waiting for it would hang the test program as well.
        std::fprintf(stderr, "%s did not return within %lld s: hung\n", OperationName(operation),
                     static_cast<long long>(kHangBound.count()));
        std::abort();
    }
    // get() rethrows any exception the operation threw.
    return running.get();
}

} // namespace teedesk::test
