/*
 * Implements the transfer host for the command line. Progress and byte counts update a single bar
 * line on standard error, redrawn in place after a carriage return. Texts and messages end that
 * line before printing their own. The bar is drawn only when standard error is a terminal, and
 * TERM=dumb replaces the erase escape with padding spaces. barShown_ tracks an open bar line and
 * is reported to StopCleanup; EndBar closes the line before other output and on destruction.
 */
#include "TerminalHost.h"

#include "CliContext.h"
#include "ConnectionState.h"
#include "StopCleanup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace teedesk::cli {

namespace {

bool DumbTerminal()
{
    const char* term = std::getenv("TERM");
    // An unset TERM counts as not dumb.
    return term && std::string_view(term) == "dumb";
}

} // namespace

TerminalHost::TerminalHost()
    : live_(isatty(STDERR_FILENO) != 0), dumb_(DumbTerminal()), started_(std::chrono::steady_clock::now())
{
}

TerminalHost::~TerminalHost() { EndBar(); }

void TerminalHost::SetProgressPos(int position)
{
    position_ = position;
    Draw();
}

void TerminalHost::SetProgressText(const std::string& text)
{
    // Stored even when empty, so progressText reflects a cleared text; only a non-empty text is
    // printed.
    text_ = text;
    if (text.empty())
        return;
    EndBar();
    std::fprintf(stderr, "%s\n", text.c_str());
}

void TerminalHost::ShowMessage(const std::string& text, const std::string&, MessageIcon)
{
    EndBar();
    PrintMessage(text);
}

bool TerminalHost::IsConnected() { return g_bDeviceConnected != 0; }

// The busy flag is shared through globals with the rest of the program.
void TerminalHost::LockTransfer() { g_bTransferBusy = 1; }

void TerminalHost::UnlockTransfer()
{
    // The bar ends before the flag clears, so its newline is out before anything else may print.
    EndBar();
    g_bTransferBusy = 0;
}

void TerminalHost::ReportBytes(uint64_t done, uint64_t total)
{
    done_ = done;
    total_ = total;
    Draw();
}

void TerminalHost::ReportRound(uint32_t index, uint32_t count)
{
    round_ = index;
    rounds_ = count;
    // No Draw here: the new round shows on the next byte report, without the previous round's
    // counts.
    done_ = 0;
    total_ = 0;
}

std::optional<double> TerminalHost::SecondsLeft(double elapsed, uint32_t index, uint32_t count, uint64_t done,
                                                uint64_t total)
{
    // No estimate without a byte total, or when the round index is past the count.
    if (count == 0 || total == 0 || index >= count)
        return std::nullopt;
    // Rounds not yet begun are taken to be as long as those read so far.
    const double fraction =
        (index + static_cast<double>(std::min(done, total)) / static_cast<double>(total)) / count;
    // A fraction of 0 would divide by zero, and 1 means nothing is left.
    if (fraction <= 0 || fraction >= 1)
        return std::nullopt;
    // With 30 s elapsed and fraction 0.375: 30 * 0.625 / 0.375 = 50 s left.
    return elapsed * (1 - fraction) / fraction;
}

void TerminalHost::Draw()
{
    if (!live_)
        return;
    constexpr int kWidth = 30;
    const int percent = position_ < 0 ? 0 : position_ > 100 ? 100 : position_;
    // 50 % fills 15 of the 30 cells.
    const int filled = percent * kWidth / 100;
    char bar[kWidth + 1];
    for (int i = 0; i < kWidth; ++i)
        bar[i] = i < filled ? '#' : '-';
    bar[kWidth] = 0;
    char line[160];
    int width = std::snprintf(line, sizeof line, "[%s] %3d%%", bar, percent);
    auto append = [&](const char* format, auto... values) {
        // snprintf returns the length it wanted, so once width reaches the buffer size further
        // pieces are skipped and shown is clamped below.
        if (width >= 0 && static_cast<size_t>(width) < sizeof line)
            width += std::snprintf(line + width, sizeof line - static_cast<size_t>(width), format, values...);
    };
    if (rounds_ > 0)
        append("  round %u/%u", round_ + 1, rounds_);
    if (total_ > 0) {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        append("  %llu/%llu bytes", static_cast<unsigned long long>(done_), static_cast<unsigned long long>(total_));
        // Without rounds, the whole transfer counts as round 0 of 1.
        const uint32_t rounds = rounds_ > 0 ? rounds_ : 1;
        if (const auto left = SecondsLeft(elapsed, rounds_ > 0 ? round_ : 0, rounds, done_, total_))
            append("  %3.0f s left", *left);
    }
    const size_t shown = width < 0 ? 0 : std::min(static_cast<size_t>(width), sizeof line - 1);
    if (dumb_) {
        // Spaces over what a longer line left, where a terminal would clear it.
        std::fprintf(stderr, "\r%s%*s", line, static_cast<int>(lastWidth_ > shown ? lastWidth_ - shown : 0), "");
    } else {
        // The escape erases what a longer earlier line left to the right.
        std::fprintf(stderr, "\r%s\x1b[K", line);
    }
    lastWidth_ = shown;
    std::fflush(stderr);
    barShown_ = true;
    // Tells the stop handler that the current line is unfinished.
    StopCleanup::MarkLineOpen(true);
}

void TerminalHost::EndBar()
{
    if (!barShown_)
        return;
    std::fprintf(stderr, "\n");
    // Out before the line counts as ended: a stop writes its own line past a buffered
    // standard error (Windows) and ends the program, which would lose the newline.
    std::fflush(stderr);
    barShown_ = false;
    // A fresh line has nothing to pad over.
    lastWidth_ = 0;
    StopCleanup::MarkLineOpen(false);
}

} // namespace teedesk::cli
