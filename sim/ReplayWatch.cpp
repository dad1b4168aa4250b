/*
 * Replays a transcript against a host. The port hands each request to OnReport, which, under
 * mutex_, compares it with the Exchange entry at the cursor, moves the cursor and sends the
 * recorded answer after releasing the lock. AdvanceLocked steps over entries that are not
 * exchanges and turns a Removed entry into an unplug request. A control thread, started by the
 * first successful Plug, wakes every 10 ms to carry out unplugs, to plug again for a following
 * Open entry and to notice the host letting go. Only the first state set through EndLocked sticks;
 * Wait and report read it.
 */
#include "ReplayWatch.h"

#include "CommandPacket.h"
#include "DeviceModel.h"

#include <algorithm>
#include <cstdio>

namespace teedesk::sim {

namespace {

// The cable comes out a moment after the last answer before it, as the simulator pulls it.
constexpr std::chrono::milliseconds kUnplugGrace{50};
// How often the control thread looks at the port when nothing wakes it sooner.
constexpr std::chrono::milliseconds kControlPeriod{10};
// At most this many bytes are printed on each side of a difference.
constexpr size_t kShownBytes = 16;

// Prints up to 16 bytes from `from`, separated by spaces. For example, {0x00, 0x1f} from 0 gives
// "00 1f", and any start at or past the end gives "(ends)".
std::string HexAt(const std::vector<uint8_t>& bytes, size_t from)
{
    std::string text;
    // Each piece holds two hex digits, a space and the NUL that snprintf writes.
    char piece[4];
    for (size_t i = from; i < bytes.size() && i < from + kShownBytes; ++i) {
        std::snprintf(piece, sizeof piece, "%02x ", bytes[i]);
        text += piece;
    }
    // Drops the space left after the last byte.
    if (!text.empty())
        text.pop_back();
    return text.empty() ? "(ends)" : text;
}

} // namespace

const char* ReplayStateName(ReplayWatch::State state)
{
    switch (state) {
    case ReplayWatch::State::Replaying: return "replaying";
    case ReplayWatch::State::Finished: return "finished";
    case ReplayWatch::State::Differed: return "differed";
    case ReplayWatch::State::HostLeft: return "host left";
    }
    // Reached only for a value outside the four enumerators.
    return "";
}

ReplayWatch::ReplayWatch(std::unique_ptr<WatchPort> port, uint16_t modelIndex, Transcript transcript)
    : modelIndex_(modelIndex), transcript_(std::move(transcript)), device_(std::move(port))
{
    // OnReport runs on whatever thread the port delivers on, so every field it touches is guarded
    // by mutex_.
    device_->SetHandler([this](std::span<const uint8_t> report) { OnReport(report); });
}

ReplayWatch::~ReplayWatch()
{
    {
        std::lock_guard lock(mutex_);
        // quit_ is set under the lock so the control thread's wait cannot miss it between its
        // check and its sleep.
        quit_ = true;
    }
    changed_.notify_all();
    // The thread is joined before Unplug, so it cannot plug the port again after the destructor
    // pulls it out.
    if (control_.joinable())
        control_.join();
    device_->Unplug();
}

bool ReplayWatch::Plug()
{
    if (modelIndex_ >= kModelCount)
        return false;
    // Counted as plugged before the socket exists: a host may send its first request at once.
    {
        std::lock_guard lock(mutex_);
        plugged_ = true;
    }
    if (!device_->Plug()) {
        std::lock_guard lock(mutex_);
        // The early plugged_ flag is taken back when the port could not be plugged.
        plugged_ = false;
        return false;
    }
    std::lock_guard lock(mutex_);
    // Consumes the entries before the first exchange, such as an opening Open, so the cursor rests
    // on an Exchange or a removal.
    AdvanceLocked();
    // A later Plug reuses the running control thread instead of starting a second one.
    if (!control_.joinable())
        control_ = std::thread([this] { ControlLoop(); });
    return true;
}

ReplayWatch::State ReplayWatch::Wait(std::optional<std::chrono::milliseconds> limit)
{
    std::unique_lock lock(mutex_);
    auto ended = [this] { return state_ != State::Replaying; };
    // With a limit, the state is returned even if the replay is still running when time is up.
    if (limit)
        changed_.wait_for(lock, *limit, ended);
    else
        changed_.wait(lock, ended);
    return state_;
}

std::string ReplayWatch::report() const
{
    std::lock_guard lock(mutex_);
    if (!report_.empty())
        return report_;
    // For example, "3 of 5 recorded exchanges replayed" while nothing has ended the replay.
    return std::to_string(answered_) + " of " + std::to_string(transcript_.exchangeCount()) +
           " recorded exchanges replayed";
}

size_t ReplayWatch::answered() const
{
    std::lock_guard lock(mutex_);
    return answered_;
}

void ReplayWatch::AdvanceLocked()
{
    while (cursor_ < transcript_.entries.size()) {
        const TranscriptEntry& entry = transcript_.entries[cursor_];
        if (entry.kind == TranscriptEntry::Exchange)
            return;
        if (entry.kind == TranscriptEntry::Removed) {
            unplugRequested_ = true;
            ++cursor_;
            changed_.notify_all();
            return; // requests already on their way are still compared with what follows
        }
        // An entry of another kind is passed only while plugged. If the watch is out, the cursor
        // stays on it so the control thread can see it is an Open.
        if (!plugged_)
            return; // an open after a removal: the control thread plugs again first
        ++cursor_;
    }
}

void ReplayWatch::EndLocked(State state, std::string report)
{
    // The first end wins; later calls keep the state and report already set.
    if (state_ != State::Replaying)
        return;
    state_ = state;
    report_ = std::move(report);
    changed_.notify_all();
}

void ReplayWatch::OnReport(std::span<const uint8_t> report)
{
    std::vector<uint8_t> answer;
    bool send = false;
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::Replaying)
            return;
        hostSeen_ = true; // a request comes only over a granted connection
        AdvanceLocked();
        // A copy that both mismatch and HexAt can index.
        const std::vector<uint8_t> received(report.begin(), report.end());
        // No exchange is left at the cursor: the recording is exhausted, or a removal is still
        // pending.
        if (cursor_ >= transcript_.entries.size() ||
            transcript_.entries[cursor_].kind != TranscriptEntry::Exchange) {
            EndLocked(State::Differed, "request " + std::to_string(answered_) +
                                           " comes after the recording's last exchange: " + HexAt(received, 0));
            return;
        }
        const TranscriptEntry& entry = transcript_.entries[cursor_];
        // The four-iterator form stops at the shorter range, so the request matches only when both
        // iterators reach their ends.
        const auto [recordedAt, receivedAt] =
            std::mismatch(entry.out.begin(), entry.out.end(), received.begin(), received.end());
        if (recordedAt != entry.out.end() || receivedAt != received.end()) {
            // If the received request is a prefix of the recorded one, `at` is the received
            // length. If it is longer, `at` equals the recorded length.
            const size_t at = static_cast<size_t>(recordedAt - entry.out.begin());
            // Rounds down to a multiple of 8 so the dump starts on an aligned byte. For example, a
            // difference at byte 13 is shown from byte 8.
            const size_t shown = at / 8 * 8;
            size_t differing = 0;
            // Counts every position where either side is missing or the bytes differ. For example,
            // 64 recorded bytes against 63 equal received bytes gives 1.
            for (size_t i = 0; i < std::max(entry.out.size(), received.size()); ++i)
                if (i >= entry.out.size() || i >= received.size() || entry.out[i] != received[i])
                    ++differing;
            EndLocked(State::Differed,
                      "request " + std::to_string(answered_) + " (line " + std::to_string(entry.line) +
                          ") differs from the recording at byte " + std::to_string(at) + " of " +
                          std::to_string(entry.out.size()) + " (" + std::to_string(differing) +
                          " bytes differ; received " + std::to_string(received.size()) + ")\n  from byte " +
                          std::to_string(shown) + ", recorded: " + HexAt(entry.out, shown) +
                          "\n  from byte " + std::to_string(shown) + ", received: " + HexAt(received, shown));
            return;
        }
        // An exchange recorded without an input report is still counted as answered, but nothing
        // is sent.
        if (entry.in) {
            answer = *entry.in;
            send = true;
        }
        ++cursor_;
        ++answered_;
        // Steps on at once, so a removal recorded right after this exchange is requested before
        // the next request arrives.
        AdvanceLocked();
    }
    // Sent after the lock is released, so the port's send never runs while mutex_ is held.
    if (send)
        device_->Send(answer);
}

void ReplayWatch::ControlLoop()
{
    std::unique_lock lock(mutex_);
    while (!quit_) {
        // Wakes on a notification, or otherwise every 10 ms, so held() is polled even when nothing
        // changes.
        changed_.wait_for(lock, kControlPeriod);
        if (quit_)
            break;
        if (state_ != State::Replaying)
            continue;

        if (unplugRequested_) {
            unplugRequested_ = false;
            // The lock is dropped for the grace sleep and the unplug, so OnReport, Wait and report
            // are not blocked meanwhile.
            lock.unlock();
            std::this_thread::sleep_for(kUnplugGrace);
            device_->Unplug();
            lock.lock();
            plugged_ = false;
            hostSeen_ = false;
            // Requests the host sent into the removal went unanswered; those that never reached
            // this side are passed over.
            while (cursor_ < transcript_.entries.size() &&
                   transcript_.entries[cursor_].kind == TranscriptEntry::Exchange && !transcript_.entries[cursor_].in)
                ++cursor_;
            // As in Plug, plugged_ is set before the port is plugged, so a request arriving at
            // once is accepted.
            if (cursor_ < transcript_.entries.size() && transcript_.entries[cursor_].kind == TranscriptEntry::Open) {
                plugged_ = true;
                lock.unlock();
                const bool back = device_->Plug();
                lock.lock();
                plugged_ = back;
                if (!back)
                    EndLocked(State::HostLeft, "cannot plug the interface again");
            }
            // With the watch plugged again, the Open is stepped over. If the watch stayed out, the
            // cursor stays on the Open.
            AdvanceLocked();
            continue;
        }

        // A short session can open and close between two looks: a request seen counts as well.
        if (device_->held())
            hostSeen_ = true;
        else if (hostSeen_) {
            // The host let go: at the end of the recording that is the end of the replay.
            if (cursor_ >= transcript_.entries.size())
                EndLocked(State::Finished, {});
            else
                EndLocked(State::HostLeft, "the host closed the interface after " + std::to_string(answered_) +
                                               " of " + std::to_string(transcript_.exchangeCount()) +
                                               " recorded exchanges");
        }
        // A recording that ends in a removal finishes here, because no host will let go of an
        // interface that is already out.
        if (!plugged_ && cursor_ >= transcript_.entries.size())
            EndLocked(State::Finished, {}); // the recording ended with the watch pulled out
    }
}

} // namespace teedesk::sim
