// A listener's connection handling without sockets: ListenRule's sharing of
// the printer (serial/listen_rule.h) and SourceQueue's bursts and notices
// (serial/source_queue.h), driven as the listeners drive them
// (source_listen_posix.cpp, source_sockets_win32.cpp) by a script of client
// events, and the printer's end of a connection (EscPosPrinter's
// EndOfConnection) at the places the notices give, as the run applies them.
// Input: the queue's size (one byte), then operations of one byte each and
// their parameters:
//   0     a client connects: it waits in the queue of connections
//   1 n   the open connection sends n + 1 bytes (the next input bytes)
//   2     the open connection's client closes
//   3 t   t * 97 ms pass (up to about 25 s: a whole idle limit in a few)
//   4     the receive cycle reads what is queued: one burst
//   5 t   t ms pass
// Checked against a model written here: a connection is closed for quiet
// exactly when the limit that applies has passed since its last byte (60 s
// alone, 5 s while another client waits), and for trickling when, while
// another waits, 5 s have passed since it last sent 512 bytes in a turn (or
// since the other was seen), at the first look after the time the rule
// gave for it; the next connection is taken only once the ended
// burst before it has been read; bytes come out in the order they were
// queued, each burst from one connection; each end is said with the count
// of bytes queued before it; and the printer, ended there, has no command
// waiting afterwards.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "printer/escpos.h"
#include "serial/listen_rule.h"
#include "serial/source_queue.h"

namespace {

#define HARNESS __attribute__((no_sanitize("coverage")))

using Clock = ListenRule::Clock;
using std::chrono::milliseconds;

constexpr milliseconds Alone{60000}, WhileOthersWait{5000};
constexpr std::size_t TurnBytes = 512;

HARNESS void Check(bool holds) {
    if (!holds) std::abort();
}

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    int Byte() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
};

struct Listener {
    SourceQueue queue;
    ListenRule rule{ListenLimits{Alone, WhileOthersWait, TurnBytes}};
    Clock::time_point now{};
    // The model.
    std::deque<int> waiting;  // clients in the queue of connections, by number
    int open = -1;            // the client being served
    int clients = 0;
    Clock::time_point lastByte{};
    bool othersSeen = false;  // the rule was told another waits: the open one's turns count
    Clock::time_point turnStart{};
    std::size_t turnBytes = 0;
    std::size_t capacity = 0;
    std::deque<std::pair<std::uint8_t, int>> queued;  // each byte with its client
    std::uint64_t taken = 0;
    std::vector<std::uint64_t> ends;  // where the ended connections' bytes end
    std::vector<int> endedClients;    // and whose they were
    std::size_t endsSaid = 0;         // ends the notices have said
    // The run's side: the printer, fed each burst, ended where connections end.
    EscPosPrinter printer{64};
    std::uint64_t fed = 0;
    std::size_t endsApplied = 0;

    HARNESS void Drop() {
        queue.Notice(SourceEvent::ConnectionEnded, std::to_string(open));
        queue.EndBurst();
        rule.Closed();
        othersSeen = false;
        ends.push_back(taken);
        endedClients.push_back(open);
        open = -1;
    }

    // What a listener does on each turn: take the next client when it may,
    // note one that waits, and close the open connection when the rule says.
    HARNESS void Look() {
        if (open < 0 && queue.EndedTaken() && !waiting.empty()) {
            open = waiting.front();
            waiting.pop_front();
            rule.Opened(now);
            lastByte = now;
        }
        if (open >= 0 && rule.WatchesForOthers() && !waiting.empty()) {
            rule.OthersWait(now);
            if (!std::exchange(othersSeen, true)) {
                turnStart = now;
                turnBytes = 0;
            }
        }
        const ListenVerdict verdict = rule.Verdict(now);
        ListenVerdict expected = ListenVerdict::Keep;
        if (open >= 0 && !waiting.empty() && now - lastByte >= WhileOthersWait)
            expected = ListenVerdict::CloseForWaiting;
        else if (open >= 0 && now - lastByte >= Alone)
            expected = ListenVerdict::CloseIdle;
        else if (open >= 0 && othersSeen && now - turnStart >= WhileOthersWait)
            expected = ListenVerdict::CloseTrickling;
        Check(verdict == expected);
        if (verdict != ListenVerdict::Keep) Drop();
        TakeNotices();
    }

    HARNESS void TakeNotices() {
        std::vector<SourceNotice> notices;
        queue.TakeNotices(notices);
        // Each notice is the next end, at the count of bytes queued before it.
        for (const SourceNotice& notice : notices) {
            Check(notice.event == SourceEvent::ConnectionEnded);
            Check(endsSaid < ends.size());
            Check(notice.at == ends[endsSaid]);
            Check(notice.peer == std::to_string(endedClients[endsSaid]));
            ++endsSaid;
        }
        Check(endsSaid == ends.size());
    }

    // Time passes with nothing sent: a connection whose time the rule gave
    // has come is closed at this look.
    HARNESS void Pass(milliseconds by) {
        const std::int64_t due = rule.MsUntilDue(now);
        const bool wasOpen = open >= 0;
        now += by;
        Look();
        Check(rule.Open() == (open >= 0));
        if (wasOpen && due >= 0 && by.count() >= due) Check(open < 0);
    }

    HARNESS void Send(Input& in, std::size_t count) {
        std::string bytes;
        for (std::size_t i = 0; i < count && in.size > 0; ++i) bytes.push_back(char(in.Byte()));
        if (open < 0 || bytes.empty()) return;
        queue.Deliver(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        rule.Heard(now, bytes.size());
        lastByte = now;
        if (othersSeen && (turnBytes += bytes.size()) >= TurnBytes) {
            turnStart = now;
            turnBytes = 0;
        }
        for (const char c : bytes) {
            if (queued.size() >= capacity) break;
            queued.emplace_back(std::uint8_t(c), open);
            ++taken;
        }
        Check(queue.Waiting() == queued.size());
        Look();
    }

    // The receive cycle: a burst read whole, fed to the printer with the
    // ends that fall in it or before it.
    HARNESS void Read() {
        std::vector<std::uint8_t> burst(queue.Waiting());
        Check(queue.Read(burst.data(), burst.size()) == burst.size());
        int client = -1;
        for (std::size_t i = 0; i < burst.size(); ++i) {
            Check(burst[i] == queued.front().first);
            if (i > 0) Check(queued.front().second == client);  // one burst, one connection
            client = queued.front().second;
            queued.pop_front();
        }
        const std::uint64_t first = fed;
        fed += burst.size();
        std::size_t from = 0;
        const std::string_view bytes(reinterpret_cast<const char*>(burst.data()), burst.size());
        for (; endsApplied < ends.size() && ends[endsApplied] <= fed; ++endsApplied) {
            const std::size_t to = std::size_t(std::max(ends[endsApplied], first) - first);
            Check(to >= from);
            printer.Feed(bytes.substr(from, to - from));
            from = to;
            const std::size_t cut = printer.EndOfConnection();
            Check(cut <= printer.Stream().size());
            Check(printer.EndOfConnection() == 0);  // nothing waits after an end
        }
        printer.Feed(bytes.substr(from));
        Look();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in{data, size};
    Listener listener;
    listener.capacity = 16 + std::size_t(in.Byte()) * 16;
    listener.queue.SetCapacity(listener.capacity);
    while (in.size > 0) {
        switch (in.Byte() % 6) {
            case 0:
                listener.waiting.push_back(listener.clients++);
                listener.Look();
                break;
            case 1: listener.Send(in, std::size_t(in.Byte()) + 1); break;
            case 2:
                if (listener.open >= 0) listener.Drop();
                listener.Look();
                break;
            case 3: listener.Pass(milliseconds(97 * in.Byte())); break;
            case 4: listener.Read(); break;
            default: listener.Pass(milliseconds(in.Byte())); break;
        }
    }
    return 0;
}
