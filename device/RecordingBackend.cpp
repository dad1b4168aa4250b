/*
 * Records every exchange of a wrapped backend's handles as JSON lines in one file.
 * RecordingBackend::Open wraps each opened handle in a RecordingHandle, which forwards each call
 * to the real handle and then reports to a shared ExchangeRecorder. Sent keeps the output report
 * pending, and Received pairs it with the next read into one line; opens and removals get lines of
 * their own. The backend, every handle and the removal callback share the recorder, and its mutex
 * keeps lines written from different threads whole.
 */
#include "RecordingBackend.h"

#include "SystemFile.h"
#include "UtcTime.h"

#include <array>
#include <ctime>
#include <vector>

namespace teedesk {

class ExchangeRecorder {
public:
    // Writes the header line at once, so Create can tell from ok() whether the file takes
    // anything. Times in later lines are seconds since this construction, on the steady clock.
    explicit ExchangeRecorder(FILE* file) : file_(file), started_(std::chrono::steady_clock::now())
    {
        char stamp[32] = "";
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        UtcTime::Fields(now, utc);
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
        std::fprintf(file_, "{\"teedesk_record\":1,\"started\":\"%s\"}\n", stamp);
        Flush();
    }
    // Owns the stream: the file closes when the last shared owner lets go.
    ~ExchangeRecorder() { std::fclose(file_); }

    // False once a line could not be written whole.
    bool ok()
    {
        std::lock_guard lock(mutex_);
        return ok_;
    }

    void Event(const std::string& path, const char* what)
    {
        std::lock_guard lock(mutex_);
        std::fprintf(file_, "{\"time\":%.6f,\"event\":\"%s\",\"path\":\"%s\"}\n", Seconds(), what,
                     Escaped(path).c_str());
        Flush();
    }

    // A failed or timed-out write gets its line here, with no input, since no read will answer it;
    // a written one waits for Received.
    void Sent(std::span<const uint8_t> report, HidWriteStatus status)
    {
        std::lock_guard lock(mutex_);
        out_.assign(report.begin(), report.end());
        outTime_ = Seconds();
        pending_ = true;
        if (status == HidWriteStatus::Written)
            return;
        Finish(nullptr, status == HidWriteStatus::TimedOut ? "write-timeout" : "write-failed");
    }

    void Received(std::span<const uint8_t> report, HidReadResult result)
    {
        std::lock_guard lock(mutex_);
        if (!pending_)
            return; // a read with no request before it: nothing to pair
        if (result.status == HidReadStatus::Delivered)
            Finish(&report, nullptr, result.count);
        else
            Finish(nullptr, result.status == HidReadStatus::TimedOut ? "timeout" : "read-failed");
    }

private:
    void Flush()
    {
        // A failure is sticky: nothing sets ok_ back to true.
        if (std::fflush(file_) != 0 || std::ferror(file_))
            ok_ = false;
    }

    // Called with mutex_ held; in is null exactly when outcome names what happened instead of an
    // input report.
    void Finish(const std::span<const uint8_t>* in, const char* outcome, size_t count = 0)
    {
        std::fprintf(file_, "{\"time\":%.6f,\"out\":\"%s\",", outTime_, Hex(out_).c_str());
        if (in) {
            // Only the delivered bytes go in, capped by the buffer's size: a count of 10 in a
            // 268-byte buffer records 20 hex digits.
            const std::vector<uint8_t> delivered(in->begin(), in->begin() + std::min(count, in->size()));
            std::fprintf(file_, "\"in\":\"%s\"}\n", Hex(delivered).c_str());
        } else {
            std::fprintf(file_, "\"in\":null,\"outcome\":\"%s\"}\n", outcome);
        }
        Flush();
        pending_ = false;
    }

    double Seconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    }

    static std::string Hex(const std::vector<uint8_t>& bytes)
    {
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string text;
        text.reserve(bytes.size() * 2);
        for (uint8_t byte : bytes) {
            // Two lowercase digits per byte, high nibble first: 0xA7 gives "a7".
            text.push_back(kDigits[byte >> 4]);
            text.push_back(kDigits[byte & 15]);
        }
        return text;
    }

    static std::string Escaped(const std::string& text)
    {
        std::string out;
        for (char c : text) {
            // Quotes and backslashes get a backslash, and bytes below 0x20 are dropped, so the
            // path stays a valid JSON string on one line.
            if (c == '"' || c == '\\')
                out.push_back('\\');
            if (static_cast<unsigned char>(c) >= 0x20)
                out.push_back(c);
        }
        return out;
    }

    std::mutex mutex_;
    FILE* file_;
    const std::chrono::steady_clock::time_point started_;
    std::vector<uint8_t> out_;
    double outTime_ = 0;
    bool pending_ = false;
    bool ok_ = true;
};

namespace {

class RecordingHandle final : public HidHandle {
public:
    RecordingHandle(std::shared_ptr<HidHandle> inner, std::shared_ptr<ExchangeRecorder> recorder)
        : inner_(std::move(inner)), recorder_(std::move(recorder))
    {
    }

    HidWriteStatus Write(std::span<const uint8_t> report, std::chrono::milliseconds limit) override
    {
        // The inner status goes back unchanged; the recording only follows it.
        const HidWriteStatus status = inner_->Write(report, limit);
        recorder_->Sent(report, status);
        return status;
    }
    HidReadResult Read(std::span<uint8_t> buffer, std::chrono::milliseconds limit) override
    {
        const HidReadResult result = inner_->Read(buffer, limit);
        recorder_->Received(buffer, result);
        return result;
    }
    void DropPending() override { inner_->DropPending(); }
    void Close() override { inner_->Close(); }

private:
    std::shared_ptr<HidHandle> inner_;
    std::shared_ptr<ExchangeRecorder> recorder_;
};

} // namespace

std::unique_ptr<RecordingBackend> RecordingBackend::Create(HidBackend& inner, const std::string& path)
{
    FILE* file = SystemFile::OpenStream(path);
    if (!file)
        return nullptr;
    auto recorder = std::make_shared<ExchangeRecorder>(file);
    if (!recorder->ok())
        return nullptr; // not even the first line goes in: /dev/full, a full disk
    return std::unique_ptr<RecordingBackend>(new RecordingBackend(inner, std::move(recorder)));
}

RecordingBackend::RecordingBackend(HidBackend& inner, std::shared_ptr<ExchangeRecorder> recorder)
    : inner_(inner), recorder_(std::move(recorder))
{
}

RecordingBackend::~RecordingBackend() = default;

HidOpenResult RecordingBackend::Open(const std::string& path)
{
    HidOpenResult result = inner_.Open(path);
    // Opens that fail are passed through unrecorded.
    if (!result.handle)
        return result;
    recorder_->Event(path, "open");
    result.handle = std::make_shared<RecordingHandle>(std::move(result.handle), recorder_);
    return result;
}

void RecordingBackend::SetRemovalCallback(RemovalCallback callback)
{
    std::shared_ptr<ExchangeRecorder> recorder = recorder_;
    // Captures its own copy of the pointer, so the recorder lives as long as the inner backend
    // keeps this callback. The removal line is written before the caller's callback runs, and also
    // when that callback is empty.
    inner_.SetRemovalCallback([recorder, callback = std::move(callback)](const std::string& path) {
        recorder->Event(path, "removed");
        if (callback)
            callback(path);
    });
}

bool RecordingBackend::ok() const { return recorder_->ok(); }

} // namespace teedesk
