// What the PORT value names, the recording format, the printer's answers,
// the pumped sources' queue and the files looked at before the run: the
// portable parts of the sources, run natively and under wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "run/source_files.h"
#include "serial/listen_rule.h"
#include "serial/recording.h"
#include "serial/source_name.h"
#include "serial/source_queue.h"
#include "printer/status_answers.h"

namespace {

namespace fs = std::filesystem;

// The home folder's variable, as the program reads it on each platform.
#if defined(_WIN32)
constexpr const char* HomeVariable = "USERPROFILE";
void SetVariable(const char* name, const std::string& value) { _putenv_s(name, value.c_str()); }
#else
constexpr const char* HomeVariable = "HOME";
void SetVariable(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }
#endif

// ------------------------------------------------------------ PORT forms

TEST(SourceName, FormsAndRefusals) {
    struct Case {
        const char* value;
        SourceKind kind;
        const char* host;
        std::uint16_t port;
        const char* path;
        const char* refusal;  // its start, for the values refused
    };
    const bool pipes = SourceKindAvailable(SourceKind::Pipe);
    const bool ptys = SourceKindAvailable(SourceKind::Pty);
    const std::vector<Case> cases = {
        {"COM5", SourceKind::Device, "", 0, "COM5", nullptr},
        {"/dev/ttyUSB0", SourceKind::Device, "", 0, "/dev/ttyUSB0", nullptr},
        {"", SourceKind::Device, "", 0, "", nullptr},
        {"tcp:192.168.1.20:2000", SourceKind::Tcp, "192.168.1.20", 2000, "", nullptr},
        {"TCP:Bridge-7.local:23", SourceKind::Tcp, "Bridge-7.local", 23, "", nullptr},
        {"tcp:[fe80::1]:65535", SourceKind::Tcp, "fe80::1", 65535, "", nullptr},
        {"tcp:host", SourceKind::Tcp, "", 0, "", "tcp takes tcp:HOST:PORT"},
        {"tcp::9100", SourceKind::Tcp, "", 0, "", "tcp takes"},
        {"tcp:host:0", SourceKind::Tcp, "", 0, "", "tcp takes"},
        {"tcp:host:65536", SourceKind::Tcp, "", 0, "", "tcp takes"},
        {"tcp:host:91a", SourceKind::Tcp, "", 0, "", "tcp takes"},
        {"tcp:a:b:9100", SourceKind::Tcp, "", 0, "", "tcp takes"},
        {"tcp:-x:9100", SourceKind::Tcp, "", 0, "", "tcp takes"},
        {"tcp:a/b:9100", SourceKind::Tcp, "", 0, "", "tcp takes"},
        {"tcp:[::1:9100", SourceKind::Tcp, "", 0, "", "tcp takes"},
        {"listen:9100", SourceKind::Listen, "127.0.0.1", 9100, "", nullptr},
        {"listen:0.0.0.0:9100", SourceKind::Listen, "0.0.0.0", 9100, "", nullptr},
        {"listen:[::1]:9100", SourceKind::Listen, "::1", 9100, "", nullptr},
        {"listen:1", SourceKind::Listen, "127.0.0.1", 1, "", nullptr},
        {"listen:0", SourceKind::Listen, "", 0, "", "listen takes listen:PORT or listen:ADDRESS:PORT"},
        {"listen:65536", SourceKind::Listen, "", 0, "", "listen takes"},
        {"listen:localhost:9100", SourceKind::Listen, "", 0, "", "listen takes"},
        {"listen:256.0.0.1:9100", SourceKind::Listen, "", 0, "", "listen takes"},
        {"listen:1.2.3:9100", SourceKind::Listen, "", 0, "", "listen takes"},
        {"listen:", SourceKind::Listen, "", 0, "", "listen takes"},
        {"replay:/tmp/a.rec", SourceKind::Replay, "", 0, "/tmp/a.rec", nullptr},
        {"replay:", SourceKind::Replay, "", 0, "", "replay takes replay:FILE"},
        // A pseudo-terminal only where there are any; "ptyS0" is a device name everywhere.
        {"ptyS0", SourceKind::Device, "", 0, "ptyS0", nullptr},
        {"pty", SourceKind::Pty, "", 0, "", ptys ? nullptr : "a pseudo-terminal is a Linux source"},
        {"PTY:/tmp/ttyEMU", SourceKind::Pty, "", 0, "/tmp/ttyEMU", ptys ? nullptr : "a pseudo-terminal is a Linux source"},
        {"pty:", SourceKind::Pty, "", 0, "", ptys ? "pty takes" : "a pseudo-terminal is a Linux source"},
        // A pipe name only where there are named pipes; a device path elsewhere.
        {"\\\\.\\pipe\\com_1", pipes ? SourceKind::Pipe : SourceKind::Device, "", 0,
         "\\\\.\\pipe\\com_1", nullptr},
        {"\\\\.\\PIPE\\", SourceKind::Device, "", 0, "\\\\.\\PIPE\\", pipes ? "pipe takes" : nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::string problem;
        const auto source = ReadSourceName(c.value, problem);
        if (c.refusal) {
            EXPECT_FALSE(source);
            EXPECT_EQ(problem.rfind(c.refusal, 0), 0u) << problem;
            continue;
        }
        ASSERT_TRUE(source) << problem;
        EXPECT_EQ(source->kind, c.kind);
        EXPECT_EQ(source->host, c.host);
        EXPECT_EQ(source->port, c.port);
        EXPECT_EQ(source->path, c.path);
    }
}

// ------------------------------------------------------------ recordings

std::string Bytes(std::size_t n, int seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = char(i * 31 + std::size_t(seed) * 7);
    return s;
}

class TempFolder {
public:
    TempFolder() {
        for (int i = 0; path_.empty(); ++i) {
            const fs::path candidate = fs::temp_directory_path() / ("sources_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" + std::to_string(i));
            std::error_code error;
            if (fs::create_directory(candidate, error)) path_ = candidate;
        }
    }
    ~TempFolder() {
        std::error_code error;
        fs::remove_all(path_, error);
    }
    std::string File(const char* leaf) const { return (path_ / leaf).string(); }

private:
    fs::path path_;
};

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Recording, WhatIsWrittenIsReadBackInOrderWithRisingTimes) {
    TempFolder folder;
    const std::string path = folder.File("a.rec");
    const std::vector<std::string> pieces = {Bytes(1, 1), Bytes(4096, 2), Bytes(3, 3)};
    {
        std::string error;
        auto writer = RecordingWriter::Create(path, error);
        ASSERT_TRUE(writer) << error;
        for (const std::string& piece : pieces) {
            writer->Write(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(writer->Failure(), "");
    }
    EXPECT_EQ(CheckRecordingFile(path), "");
    std::ifstream in(path, std::ios::binary);
    RecordingReader reader(in);
    ASSERT_EQ(reader.ReadHeader(), "");
    std::uint64_t last = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const auto piece = reader.Next();
        ASSERT_TRUE(piece) << i;
        EXPECT_EQ(piece->bytes, pieces[i]);
        if (i > 0) {
            EXPECT_GE(piece->atUs, last + 2000) << "the time each piece arrived is kept";
        }
        last = piece->atUs;
    }
    EXPECT_FALSE(reader.Next());
    EXPECT_EQ(reader.End(), RecordingEnd::Whole);
}

// The format as docs/sources.md gives it, written out by hand.
std::string Header(std::uint32_t version = 1) {
    std::string h = "SDOTSREC";
    for (int i = 0; i < 4; ++i) h += char(version >> (8 * i));
    return h;
}

std::string Record(std::uint64_t us, const std::string& bytes, std::uint64_t count = ~0ull) {
    if (count == ~0ull) count = bytes.size();
    std::string r;
    for (int i = 0; i < 8; ++i) r += char(us >> (8 * i));
    for (int i = 0; i < 4; ++i) r += char(count >> (8 * i));
    return r + bytes;
}

TEST(Recording, ReaderStopsAtTheFirstRecordThatBreaksTheRules) {
    struct Case {
        const char* fault;
        std::string file;
        std::string header;  // its problem's start, "" for a recording
        std::vector<std::string> played;
        RecordingEnd end;
        std::string said;  // what the user is told of the record it stopped at
    };
    const std::string a = "abc", b = "de";
    // The header is 12 bytes, a record's head 12: the second record starts at byte 27.
    const std::vector<Case> cases = {
        {"an empty recording", Header(), "", {}, RecordingEnd::Whole, ""},
        {"two records at the same time", Header() + Record(5, a) + Record(5, b), "", {a, b}, RecordingEnd::Whole, ""},
        {"the last record's head cut short", Header() + Record(5, a) + Record(9, b).substr(0, 7), "", {a}, RecordingEnd::Cut,
         "record 2 is cut at byte 34"},
        {"the last record's bytes cut short", Header() + Record(5, a) + Record(9, b).substr(0, 13), "", {a}, RecordingEnd::Cut,
         "record 2 is cut at byte 40"},
        {"a record going back in time", Header() + Record(9, a) + Record(5, b), "", {a}, RecordingEnd::Broken,
         "record 2 at byte 27 goes back in time, to 5 us from 9 us"},
        {"a record of no bytes", Header() + Record(5, a) + Record(6, "", 0), "", {a}, RecordingEnd::Broken,
         "record 2 at byte 27 holds 0 bytes, not 1 to 16777216"},
        {"a record longer than a record may be", Header() + Record(5, "x", 16 * 1024 * 1024 + 1), "", {}, RecordingEnd::Broken,
         "record 1 at byte 12 holds 16777217 bytes, not 1 to 16777216"},
        {"a count that runs past the file", Header() + Record(5, "xyz", 1000000), "", {}, RecordingEnd::Cut,
         "record 1 is cut at byte 27"},
        {"a burst saved as .bin", "\x1b@hello", "not a recording", {}, RecordingEnd::Whole, ""},
        {"the header cut short", Header().substr(0, 10), "not a recording", {}, RecordingEnd::Whole, ""},
        {"a later version", Header(2) + Record(5, a), "a recording of version 2", {}, RecordingEnd::Whole, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        std::istringstream in(c.file);
        RecordingReader reader(in);
        const std::string problem = reader.ReadHeader();
        if (!c.header.empty()) {
            EXPECT_EQ(problem.rfind(c.header, 0), 0u) << problem;
            continue;
        }
        ASSERT_EQ(problem, "");
        std::vector<std::string> played;
        while (const auto piece = reader.Next()) played.push_back(piece->bytes);
        EXPECT_EQ(played, c.played);
        EXPECT_EQ(reader.End(), c.end);
        EXPECT_EQ(reader.Problem(), c.said);
    }
}

TEST(Recording, ATimeTheClockCannotReachIsWaitedForEver) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    // Each is later than the one before, however far the clock is run; none is before the start.
    const std::uint64_t times[] = {0, 1, 1'000'000, 1ull << 40, 1ull << 53, 1ull << 55, 1ull << 60, 1ull << 63,
                                   ~0ull};
    Clock::time_point before = start;
    for (const std::uint64_t us : times) {
        SCOPED_TRACE(us);
        const Clock::time_point due = ReplayDeadline(start, us);
        EXPECT_GE(due, before);
        EXPECT_GE(due - start, std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::microseconds(std::int64_t(std::min<std::uint64_t>(us, 1ull << 40)))));
        before = due;
    }
    EXPECT_EQ(ReplayDeadline(start, 1'500'000) - start, std::chrono::microseconds(1'500'000));
    EXPECT_EQ(ReplayDeadline(start, 1ull << 55), Clock::time_point::max()) << "beyond the clock: its last moment";
}

TEST(Recording, CheckNamesAMissingFile) {
    TempFolder folder;
    EXPECT_NE(CheckRecordingFile(folder.File("missing.rec")), "");
}

// ------------------------------------------------------- printer answers

TEST(StatusAnswers, ReadyPrinterAnswersEachRequestWhereverItStands) {
    struct Case {
        const char* fault;
        std::vector<std::string> chunks;
        std::string answers;
    };
    const std::string ready(1, '\x12'), paper(1, '\0');
    const std::vector<Case> cases = {
        {"each real-time request", {std::string("\x10\x04\x01\x10\x04\x02\x10\x04\x03\x10\x04\x04", 12)}, ready + ready + ready + ready},
        {"paper requests as numbers and as digits", {std::string("\x1dr\x01\x1dr\x02\x1dr1\x1dr2", 12)}, paper + paper + paper + paper},
        {"a request split over three reads", {"\x10", "\x04", "\x01"}, ready},
        {"GS r split after GS", {"abc\x1d", "r\x01"}, paper},
        {"in the middle of a stream", {std::string("\x1b@text\x10\x04\x04more\n", 13)}, ready},
        {"DLE DLE EOT: the second DLE starts the request", {"\x10\x10\x04\x01"}, ready},
        {"requests it does not know", {std::string("\x10\x04\x05\x10\x04\x00\x1dr\x03\x1dr3\x1dI\x01", 15)}, ""},
        {"EOT alone, r alone", {"\x04\x01r\x01"}, ""},
        {"an interrupted request", {"\x10", "x", "\x04\x01"}, ""},
        {"plain text", {"Total 12.50\n"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        StatusAnswers answers;
        std::string got;
        for (const std::string& chunk : c.chunks)
            got += answers.Take(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size());
        EXPECT_EQ(got, c.answers);
    }
}

// ------------------------------------------------------- the pumped queue

void Feed(SourceQueue& queue, const std::string& bytes) {
    queue.Deliver(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string Drain(SourceQueue& queue) {
    std::string out(queue.Waiting(), '\0');
    out.resize(queue.Read(reinterpret_cast<std::uint8_t*>(out.data()), out.size()));
    return out;
}

bool Collect(void* into, const std::uint8_t* bytes, std::size_t count) {
    static_cast<std::string*>(into)->append(reinterpret_cast<const char*>(bytes), count);
    return true;
}

TEST(SourceQueue, HoldsQueueBytesDropsTheRestAndSaysSoOnce) {
    SourceQueue queue;
    queue.SetCapacity(10);
    std::string tapped;
    queue.Tap(ByteSink{Collect, &tapped});
    Feed(queue, "0123456789ABC");
    Feed(queue, "DEF");
    EXPECT_EQ(queue.Waiting(), 10u);
    EXPECT_EQ(queue.TakeErrors(), 0x0001u) << "the overflow, once";
    EXPECT_EQ(queue.TakeErrors(), 0u);
    EXPECT_EQ(tapped, "0123456789ABCDEF") << "the recording keeps what the queue had no room for";
    EXPECT_EQ(Drain(queue), "0123456789");
    Feed(queue, "GHIJKLMNOPQ");
    EXPECT_EQ(queue.TakeErrors(), 0x0001u) << "room again, and a new overflow is said again";
}

// The rest of a burst too large for the queue is counted as it is dropped,
// for the caption; each look takes the count so far.
TEST(SourceQueue, CountsWhatItDrops) {
    SourceQueue queue;
    queue.SetCapacity(10);
    Feed(queue, "0123456789ABC");
    Feed(queue, "DEFG");
    EXPECT_EQ(queue.TakeDropped(), 7u);
    EXPECT_EQ(queue.TakeDropped(), 0u) << "the look takes the count";
    Feed(queue, "HI");
    EXPECT_EQ(queue.TakeDropped(), 2u) << "still full: still dropped, though the overflow is said once";
    EXPECT_EQ(queue.TakeErrors(), 0x0001u);
    EXPECT_EQ(Drain(queue), "0123456789");
    Feed(queue, "JK");
    EXPECT_EQ(queue.TakeDropped(), 0u);
}

// A printer's stream: a full queue drops nothing; it takes what its source
// has read and says it holds, so that the source reads no more.
TEST(SourceQueue, AQueueThatHoldsItsSenderDropsNothing) {
    SourceQueue queue;
    queue.SetCapacity(10);
    queue.HoldWhenFull();
    Feed(queue, "01234");
    EXPECT_FALSE(queue.Holding());
    Feed(queue, "56789ABC");
    EXPECT_TRUE(queue.Holding()) << "full: the source is to wait";
    EXPECT_EQ(queue.TakeDropped(), 0u);
    EXPECT_EQ(queue.TakeErrors(), 0u) << "no overflow";
    std::uint8_t part[4];
    ASSERT_EQ(queue.Read(part, 4), 4u);
    EXPECT_FALSE(queue.Holding()) << "room again";
    EXPECT_EQ(Drain(queue), "456789ABC");
}

TEST(SourceQueue, AnEndedBurstIsEndedUntilRead) {
    SourceQueue queue;
    queue.EndBurst();
    EXPECT_TRUE(queue.EndedTaken()) << "nothing queued: nothing ends";
    Feed(queue, "receipt");
    EXPECT_FALSE(queue.Ended());
    queue.EndBurst();
    EXPECT_TRUE(queue.Ended());
    EXPECT_FALSE(queue.EndedTaken());
    std::uint8_t part[3];
    queue.Read(part, 3);
    EXPECT_TRUE(queue.Ended()) << "partly read: still ended";
    EXPECT_EQ(Drain(queue), "eipt");
    EXPECT_FALSE(queue.Ended());
    EXPECT_TRUE(queue.EndedTaken());
}

TEST(SourceQueue, StreamingTakesTheQueuedBytesFirstAndTheAnswersSeeEverything) {
    SourceQueue queue;
    Feed(queue, std::string("a\x10\x04", 3));
    EXPECT_EQ(queue.Answer(), "") << "a request not yet complete";
    std::string streamed;
    queue.Stream(ByteSink{Collect, &streamed});
    EXPECT_EQ(queue.Deliver(reinterpret_cast<const std::uint8_t*>("\x01z"), 2), "\x12");
    EXPECT_EQ(streamed, std::string("a\x10\x04\x01z", 5));
    EXPECT_EQ(queue.Waiting(), 0u);
}

// A capture's time reaches a streaming sink that hears it, before the bytes
// it belongs to; a sink without the hook, or bytes given no time, are as
// before.
TEST(SourceQueue, ASourcesTimeReachesTheSinkBeforeItsBytes) {
    struct Heard {
        std::string log;
    } heard;
    ByteSink sink{[](void* into, const std::uint8_t* bytes, std::size_t count) {
                      static_cast<Heard*>(into)->log.append(reinterpret_cast<const char*>(bytes), count);
                      return true;
                  },
                  &heard};
    sink.timed = [](void* into, SourceTime time) {
        static_cast<Heard*>(into)->log += "[" + std::to_string(time.firstNs) + "-" + std::to_string(time.lastNs) + "]";
    };
    SourceQueue queue;
    queue.Stream(sink);
    const SourceTime time{5, 9};
    queue.Deliver(reinterpret_cast<const std::uint8_t*>("ab"), 2, nullptr, &time);
    queue.Deliver(reinterpret_cast<const std::uint8_t*>("c"), 1);
    EXPECT_EQ(heard.log, "[5-9]abc");
    std::string plain;
    queue.Stream(ByteSink{Collect, &plain});
    queue.Deliver(reinterpret_cast<const std::uint8_t*>("d"), 1, nullptr, &time);
    EXPECT_EQ(plain, "d");
}

// A notice says where in the bytes taken it happened: a connection's end
// after the bytes queued, also when some were dropped or streamed.
TEST(SourceQueue, ANoticeSaysHowManyBytesWereTakenBeforeIt) {
    SourceQueue queue;
    queue.SetCapacity(4);
    queue.Notice(SourceEvent::ConnectionEnded, "a");
    Feed(queue, "123456");  // two dropped: never taken
    queue.Notice(SourceEvent::ConnectionEnded, "b");
    std::string streamed;
    queue.Stream(ByteSink{Collect, &streamed});
    Feed(queue, "789");
    queue.Notice(SourceEvent::ClosedIdleConnection, "c");
    std::vector<SourceNotice> notices;
    queue.TakeNotices(notices);
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[0].at, 0u);
    EXPECT_EQ(notices[1].at, 4u);
    EXPECT_EQ(notices[2].at, 7u);
}

// ------------------------------------------------ sharing a listener

using namespace std::chrono_literals;

// Alone, a connection keeps the long limit; while another client waits,
// the short one counts from its last byte; the end of the connection
// forgets the one waiting (it is the next taken).
// While another client waits, the open connection must send a turn's bytes
// in each short limit, counted from when the other was seen: one that
// trickles is closed though it is never quiet for the limit; one that sends
// at any real speed keeps the printer; alone, a trickle is no matter.
TEST(ListenRule, WhileAnotherWaitsATrickleGivesWayAndAJobDoesNot) {
    const ListenRule::Clock::time_point t0{};
    ListenRule rule(ListenLimits{60000ms, 5000ms, 512});
    rule.Opened(t0);
    for (auto t = t0; t < t0 + 30s; t += 300ms) rule.Heard(t, 1);
    EXPECT_EQ(rule.Verdict(t0 + 30s), ListenVerdict::Keep) << "alone: a byte every 300 ms is no trickle to end";
    rule.OthersWait(t0 + 30s);
    for (auto t = t0 + 30s; t < t0 + 35s; t += 300ms) {
        rule.Heard(t, 1);
        ASSERT_EQ(rule.Verdict(t), ListenVerdict::Keep) << "within its first turn";
    }
    EXPECT_EQ(rule.MsUntilDue(t0 + 34s), 1000) << "the turn's end is due, not the last byte's limit";
    rule.Heard(t0 + 34900ms, 1);
    EXPECT_EQ(rule.Verdict(t0 + 35s), ListenVerdict::CloseTrickling);
    EXPECT_EQ(ClosingEvent(ListenVerdict::CloseTrickling), SourceEvent::ClosedTricklingForWaitingClient);
    rule.Closed();
    // A job at a 1200-baud bridge's 120 bytes a second, while another waits.
    rule.Opened(t0 + 100s);
    rule.OthersWait(t0 + 100s);
    for (auto t = t0 + 100s; t < t0 + 160s; t += 100ms) {
        rule.Heard(t, 12);
        ASSERT_EQ(rule.Verdict(t), ListenVerdict::Keep) << "a slow job is a job";
    }
    // Bytes of one read beyond a turn's do not count for the next turn.
    rule.Heard(t0 + 160s, 100000);
    EXPECT_EQ(rule.Verdict(t0 + 164999ms), ListenVerdict::Keep);
    rule.Heard(t0 + 164999ms, 1);
    EXPECT_EQ(rule.Verdict(t0 + 165s), ListenVerdict::CloseTrickling);
    EXPECT_EQ(rule.Verdict(t0 + 170s), ListenVerdict::CloseForWaiting) << "quiet for the limit is said as quiet";
}

TEST(ListenRule, AloneTheLongLimitWhileAnotherWaitsTheShortOne) {
    const ListenRule::Clock::time_point t0{};
    ListenRule rule(ListenLimits{60000ms, 5000ms});
    EXPECT_EQ(rule.Verdict(t0 + 1h), ListenVerdict::Keep) << "nothing open";
    EXPECT_EQ(rule.MsUntilDue(t0), -1);
    EXPECT_FALSE(rule.WatchesForOthers());
    rule.OthersWait();
    rule.Opened(t0);
    EXPECT_TRUE(rule.WatchesForOthers()) << "a client seen before this one was taken is this one";
    rule.Heard(t0 + 55s);
    EXPECT_EQ(rule.Verdict(t0 + 114999ms), ListenVerdict::Keep) << "alone: 60 s from its last byte";
    EXPECT_EQ(rule.MsUntilDue(t0 + 114999ms), 1);
    EXPECT_EQ(rule.Verdict(t0 + 115s), ListenVerdict::CloseIdle);
    rule.OthersWait();
    EXPECT_FALSE(rule.WatchesForOthers()) << "one waits: the listener stays readable until it is taken";
    EXPECT_EQ(rule.Verdict(t0 + 59999ms), ListenVerdict::Keep);
    EXPECT_EQ(rule.Verdict(t0 + 60s), ListenVerdict::CloseForWaiting) << "quiet for 5 s by then";
    rule.Heard(t0 + 100s);
    EXPECT_EQ(rule.MsUntilDue(t0 + 100s), 5000);
    EXPECT_EQ(rule.Verdict(t0 + 104999ms), ListenVerdict::Keep);
    EXPECT_EQ(rule.Verdict(t0 + 105s), ListenVerdict::CloseForWaiting);
    rule.Heard(t0 + 90s);
    EXPECT_EQ(rule.MsUntilDue(t0 + 100s), 5000) << "an older time never moves the last byte back";
    rule.Closed();
    EXPECT_EQ(rule.Verdict(t0 + 1h), ListenVerdict::Keep);
    rule.Opened(t0 + 200s);
    EXPECT_EQ(rule.Verdict(t0 + 230s), ListenVerdict::Keep) << "the next one starts alone";
    EXPECT_EQ(rule.MsUntilDue(t0 + 200s + 500ms), 59500);
    EXPECT_EQ(rule.MsUntilDue(t0 + 200s + 500us), 60000) << "rounded up to whole milliseconds";
}

// ------------------------------------------------ the files at start

Settings WithPort(const std::string& port) {
    Settings settings;
    settings.PortName = port;
    return settings;
}

TEST(SourceFiles, FilesThatCannotBeUsedAreRefusedBeforeTheRun) {
    TempFolder folder;
    const std::string recording = folder.File("good.rec");
    {
        std::string error;
        ASSERT_TRUE(RecordingWriter::Create(recording, error)) << error;
    }
    std::ofstream(folder.File("burst.bin"), std::ios::binary) << "\x1b@";
    std::ofstream(folder.File("taken")) << "x";
    const bool ptys = SourceKindAvailable(SourceKind::Pty);
    struct Case {
        const char* fault;
        std::string port;
        std::string record;
        std::string refusal;  // its start; "" when accepted
    };
    std::vector<Case> cases = {
        {"a serial port, nothing recorded", "COM5", "", ""},
        {"a recording to play", "replay:" + recording, "", ""},
        {"a missing recording", "replay:" + folder.File("none.rec"), "", "PORT=replay:" + folder.File("none.rec") + ": replay takes a recording"},
        {"a burst is no recording", "replay:" + folder.File("burst.bin"), "", "PORT=replay:" + folder.File("burst.bin") + ": replay takes a recording made with RECORD=FILE; " + folder.File("burst.bin") + ": not a recording"},
        {"a folder is no recording", "replay:" + folder.File(""), "", "PORT=replay:"},
        {"RECORD into a folder that does not exist", "COM5", folder.File("no/such.rec"), "RECORD=" + folder.File("no/such.rec") + ": RECORD takes the path of a file to write in a folder that exists"},
        {"RECORD onto a folder", "COM5", folder.File(""), "RECORD="},
        {"RECORD onto the recording played", "replay:" + recording, recording, "RECORD=" + recording + ": RECORD takes the path of a file to write in a folder that exists; " + recording + " is the recording being played"},
    };
    if (ptys) {
        cases.push_back({"a link over a file", "pty:" + folder.File("taken"), "", "PORT=pty:" + folder.File("taken") + ": pty:LINK makes a new link and never replaces anything; " + folder.File("taken") + " exists"});
        cases.push_back({"a link in a folder that does not exist", "pty:" + folder.File("no/tty"), "", "PORT=pty:" + folder.File("no/tty") + ": pty:LINK makes a new link"});
        cases.push_back({"a new link", "pty:" + folder.File("ttyEMU"), "", ""});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        Settings settings = WithPort(c.port);
        settings.RecordFile = c.record;
        std::unique_ptr<RecordingWriter> writer;
        const std::string refusal = PrepareSourceFiles(settings, writer);
        if (!c.refusal.empty()) {
            EXPECT_EQ(refusal.rfind(c.refusal, 0), 0u) << refusal;
            EXPECT_FALSE(writer);
            continue;
        }
        EXPECT_EQ(refusal, "");
        EXPECT_EQ(bool(writer), !c.record.empty());
    }
    EXPECT_EQ(FileBytes(recording).size(), RecordingHeaderBytes) << "a refused RECORD leaves the played recording alone";
}

TEST(SourceFiles, RecordMakesTheRecordingAtStart) {
    TempFolder folder;
    const std::string path = folder.File("new.rec");
    Settings settings = WithPort("COM5");
    settings.RecordFile = path;
    std::unique_ptr<RecordingWriter> writer;
    ASSERT_EQ(PrepareSourceFiles(settings, writer), "");
    ASSERT_TRUE(writer);
    EXPECT_EQ(CheckRecordingFile(path), "") << "the header is there before anything arrives";
}

// RECORD's file is made new: a name that anything has is never written
// over or through, also when it is taken after the check at start.
TEST(SourceFiles, RecordNeverWritesOverOrThroughWhatHasItsName) {
    TempFolder folder;
    const std::string older = folder.File("older.rec");
    std::ofstream(older) << "an older file, kept";
    const std::string link = folder.File("link.rec");
    const std::string target = folder.File("elsewhere.rec");
    std::error_code linking;
    fs::create_symlink(target, link, linking);  // not every file system under wine makes links
    for (const std::string& path : linking ? std::vector<std::string>{older} : std::vector<std::string>{older, link}) {
        SCOPED_TRACE(path);
        Settings settings = WithPort("COM5");
        settings.RecordFile = path;
        std::unique_ptr<RecordingWriter> writer;
        EXPECT_EQ(PrepareSourceFiles(settings, writer),
                  "RECORD=" + path + ": RECORD takes the path of a file to write in a folder that exists; " + path +
                      " exists, and RECORD makes a new file, never replacing one");
        EXPECT_FALSE(writer);
        std::string error;
        EXPECT_FALSE(RecordingWriter::Create(path, error)) << "the writer makes it new itself";
        EXPECT_NE(error.find("exists"), std::string::npos) << error;
    }
    EXPECT_EQ(FileBytes(older), "an older file, kept");
    EXPECT_FALSE(fs::exists(target)) << "nothing made through the link";
}

// On each platform from its own variable (POSIX: HOME; Windows: USERPROFILE).
TEST(SourceFiles, ALeadingTildeIsTheHomeFolderOfThePlatform) {
    TempFolder folder;
    const char* before = std::getenv(HomeVariable);
    const std::string kept = before ? before : "";
    SetVariable(HomeVariable, folder.File(""));
    Settings settings = WithPort("COM5");
    settings.SaveFolder = "~/captures";
    settings.RecordFile = "~/run.rec";
    std::unique_ptr<RecordingWriter> writer;
    const std::string refusal = PrepareSourceFiles(settings, writer);
    SetVariable(HomeVariable, kept);
    ASSERT_EQ(refusal, "");
    std::error_code error;
    EXPECT_TRUE(fs::equivalent(settings.SaveFolder, folder.File("captures"), error)) << settings.SaveFolder;
    writer.reset();
    EXPECT_TRUE(fs::equivalent(settings.RecordFile, folder.File("run.rec"), error)) << settings.RecordFile;
    EXPECT_EQ(CheckRecordingFile(folder.File("run.rec")), "");
}

// SAVE=~ alone is the home folder, never a folder named "~" made in the current one.
TEST(SourceFiles, ATildeAloneIsTheHomeFolder) {
    TempFolder folder;
    const char* before = std::getenv(HomeVariable);
    const std::string kept = before ? before : "";
    SetVariable(HomeVariable, folder.File(""));
    Settings settings = WithPort("COM5");
    settings.SaveFolder = "~";
    std::unique_ptr<RecordingWriter> writer;
    // From inside the temporary folder, where a "~" made by mistake goes too.
    const fs::path before_folder = fs::current_path();
    fs::current_path(folder.File(""));
    const std::string refusal = PrepareSourceFiles(settings, writer);
    fs::current_path(before_folder);
    SetVariable(HomeVariable, kept);
    ASSERT_EQ(refusal, "");
    // The home folder as the platform spells it: known by a file in it.
    std::ofstream(folder.File("marker")) << "x";
    EXPECT_TRUE(fs::exists(fs::path(settings.SaveFolder) / "marker")) << settings.SaveFolder;
    EXPECT_FALSE(fs::exists(folder.File("~")));
}

// A start refused for its source or its recording leaves no SAVE folder
// it made, however deep; one that was there stays. RECORD may name a file
// in the SAVE folder it makes.
TEST(SourceFiles, ARefusedStartLeavesNoSaveFolder) {
    TempFolder folder;
    std::ofstream(folder.File("taken.rec")) << "x";
    fs::create_directory(folder.File("there"));
    struct Case {
        const char* fault;
        std::string port, save, record;
        std::string kept;  // the folder still there after the refusal
    };
    const std::string deep = (fs::path(folder.File("new")) / "captures" / "today").string();
    const std::vector<Case> cases = {
        {"a replay of no file", "replay:" + folder.File("missing.rec"), folder.File("captures"), "", ""},
        {"a replay of no recording", "replay:" + folder.File("taken.rec"), deep, "", ""},
        {"a RECORD file that exists", "COM5", deep, folder.File("taken.rec"), ""},
        {"into a folder that was there", "COM5", folder.File("there"), folder.File("taken.rec"), folder.File("there")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        Settings settings = WithPort(c.port);
        settings.SaveFolder = c.save;
        settings.RecordFile = c.record;
        std::unique_ptr<RecordingWriter> writer;
        EXPECT_NE(PrepareSourceFiles(settings, writer), "");
        EXPECT_FALSE(fs::exists(folder.File("captures")));
        EXPECT_FALSE(fs::exists(folder.File("new")));
        if (!c.kept.empty()) {
            EXPECT_TRUE(fs::is_directory(c.kept));
        }
    }
    Settings settings = WithPort("COM5");
    settings.SaveFolder = folder.File("captures");
    settings.RecordFile = (fs::path(folder.File("captures")) / "run.rec").string();
    std::unique_ptr<RecordingWriter> writer;
    EXPECT_EQ(PrepareSourceFiles(settings, writer), "");
    EXPECT_TRUE(writer);
    writer.reset();
}

TEST(SourceFiles, ASaveFolderThatCannotBeWrittenIsRefusedAtStart) {
    TempFolder folder;
    std::ofstream(folder.File("plain")) << "x";
    struct Case {
        const char* fault;
        std::string save;
        std::string said;  // after the word's own text; "" when accepted
    };
    const std::string word = ": SAVE takes the name of a folder (made when missing) that can be written; ";
    const std::vector<Case> cases = {
        {"a plain file", folder.File("plain"), word + fs::path(folder.File("plain")).string() + " is not a folder"},
        {"a folder below a plain file", folder.File("plain/below"), word + "cannot create the folder "},
        {"a folder to make", folder.File("made/below"), ""},
        {"no SAVE", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        Settings settings = WithPort("COM5");
        settings.SaveFolder = c.save;
        std::unique_ptr<RecordingWriter> writer;
        const std::string refusal = PrepareSourceFiles(settings, writer);
        if (c.said.empty()) {
            EXPECT_EQ(refusal, "");
            continue;
        }
        EXPECT_EQ(refusal.rfind("SAVE=" + c.save + c.said, 0), 0u) << refusal;
    }
    EXPECT_TRUE(fs::is_directory(folder.File("made/below"))) << "made at start, as it would be at the first save";
    EXPECT_TRUE(fs::is_empty(folder.File("made/below"))) << "the file it was tried with is gone";
}

}  // namespace
