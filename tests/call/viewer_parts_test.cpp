// The viewer's own parts: a measuring instrument must be right before it measures anything.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "event_stream.h"
#include "http_exchange.h"
#include "ice_server.h"
#include "options.h"
#include "picture_clock.h"
#include "report.h"
#include "scratch_folder.h"
#include "signalling.h"
#include "task_queue.h"
#include "timeline.h"

namespace zelrtc::viewer {
namespace {

class ReadEvents : public ::testing::Test {
protected:
    std::vector<std::string> seen_;
    EventStreamParser parser_{[this](const ServerEvent& event) { seen_.push_back(event.name + "=" + event.data); }};
};

TEST_F(ReadEvents, TakesPiecesOfAnySize) {
    for (const char character : std::string("event: state\ndata: {}\n\nevent: log\r\ndata: a\r\ndata: b\r\n\r\n")) {
        parser_.feed({&character, 1});
    }
    EXPECT_EQ(seen_, (std::vector<std::string>{"state={}", "log=a\nb"}));
}

TEST_F(ReadEvents, SkipsCommentsAndEventsWithoutData) {
    parser_.feed(": still here\n\nid: 1\nevent: state\n\ndata:plain\n\n");
    EXPECT_EQ(seen_, std::vector<std::string>{"message=plain"});
}

TEST_F(ReadEvents, KeepsAnUnfinishedEventBack) {
    parser_.feed("event: state\ndata: {}\n");
    EXPECT_TRUE(seen_.empty());
}

class Strip {
public:
    explicit Strip(uint32_t value) : pixels_(kWidth * kHeight, 128) {
        for (size_t y = kHeight - kHeight / 12; y < kHeight; ++y) {
            for (size_t x = 0; x < kWidth; ++x) {
                const bool white = (value >> (31 - x * 32 / kWidth) & 1U) != 0;
                pixels_[y * kWidth + x] = white ? 235 : 16;
            }
        }
    }

    void paintCell(size_t cell, uint8_t brightness) {
        for (size_t y = kHeight - kHeight / 12; y < kHeight; ++y) {
            std::fill_n(pixels_.begin() + static_cast<std::ptrdiff_t>(y * kWidth + cell * kWidth / 32), kWidth / 32,
                        brightness);
        }
    }

    LumaPlane plane() const {
        return {pixels_.data(), kWidth, kWidth, kHeight};
    }

private:
    static constexpr size_t kWidth = 320;
    static constexpr size_t kHeight = 180;
    std::vector<uint8_t> pixels_;
};

TEST(ReadPictureClock, ReadsEveryBit) {
    for (const uint32_t value : {0U, 1U, 0x80000000U, 0xFFFFFFFFU, 0xDEADBEEFU, 123456789U}) {
        EXPECT_EQ(readPictureClock(Strip(value).plane()), value);
    }
}

TEST(ReadPictureClock, ReadsNothingWhereACellIsNeitherBlackNorWhite) {
    Strip strip(0xDEADBEEF);
    strip.paintCell(7, 128);
    EXPECT_EQ(readPictureClock(strip.plane()), std::nullopt);
}

class KeepTimeline : public ::testing::Test {
protected:
    std::vector<nlohmann::json> linesAfter(const std::function<void(Timeline&)>& arrivals) const {
        {
            Timeline timeline(path());
            arrivals(timeline);
        }
        std::istringstream text(test::readFile(path()));
        std::vector<nlohmann::json> lines;
        for (std::string line; std::getline(text, line);) {
            lines.push_back(nlohmann::json::parse(line));
        }
        return lines;
    }

    std::string path() const {
        return folder_.file("timeline");
    }

private:
    test::ScratchFolder folder_;
};

TEST_F(KeepTimeline, HasALineForEverySecondInWhichSomethingArrived) {
    const auto lines = linesAfter([](Timeline& timeline) {
        timeline.frame(1000, 640);
        timeline.frame(1999, 320);
        timeline.packet(Timeline::Medium::kSound, 4000, std::nullopt);
    });
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0].at("second"), 1);
    EXPECT_EQ(lines[0].at("frames"), 2);
    EXPECT_EQ(lines[0].at("width"), 320);
    EXPECT_EQ(lines[0].at("soundPackets"), 0);
    EXPECT_EQ(lines[1].at("second"), 4);
    EXPECT_EQ(lines[1].at("frames"), 0);
    EXPECT_EQ(lines[1].at("soundPackets"), 1);
}

TEST_F(KeepTimeline, TellsTheLongestGapWhereItEnds) {
    const auto lines = linesAfter([](Timeline& timeline) {
        timeline.frame(1000, 640);
        timeline.frame(1100, 640);
        timeline.frame(4500, 640);
        timeline.frame(4600, 640);
    });
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0].at("longestGapMs"), 100);
    EXPECT_EQ(lines[0].at("gapEnded"), 1.1);
    EXPECT_EQ(lines[1].at("longestGapMs"), 3400);
    EXPECT_EQ(lines[1].at("gapEnded"), 4.5);
}

TEST_F(KeepTimeline, TellsTheLeastDelayOfEach) {
    const auto lines = linesAfter([](Timeline& timeline) {
        timeline.packet(Timeline::Medium::kPicture, 1000, std::nullopt);
        timeline.packet(Timeline::Medium::kSound, 1100, -2);
        timeline.packet(Timeline::Medium::kSound, 1200, -3);
        timeline.packet(Timeline::Medium::kSound, 1300, 5);
        timeline.packet(Timeline::Medium::kPicture, 2000, 7);
    });
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0].at("pictureDelayMs"), nullptr);
    EXPECT_EQ(lines[0].at("soundDelayMs"), -3);
    EXPECT_EQ(lines[1].at("pictureDelayMs"), 7);
    EXPECT_EQ(lines[1].at("soundDelayMs"), nullptr);
}

TEST_F(KeepTimeline, RefusesAFileThatCannotBeWritten) {
    EXPECT_THROW(Timeline("/nowhere/timeline"), std::runtime_error);
}

httplib::Result lost() {
    return {nullptr, httplib::Error::Read};
}

httplib::Result answeredWith(int status) {
    auto response = std::make_unique<httplib::Response>();
    response->status = status;
    return {std::move(response), httplib::Error::Success};
}

TEST(SendUntilAnswered, TriesAgainWhenTheNetworkFails) {
    int sent = 0;
    sendUntilAnswered([&] { return ++sent < 3 ? lost() : answeredWith(204); }, "sending");
    EXPECT_EQ(sent, 3);
}

TEST(SendUntilAnswered, GivesUpAfterAFewTries) {
    int sent = 0;
    const auto send = [&] {
        ++sent;
        return lost();
    };
    EXPECT_THROW(sendUntilAnswered(send, "sending"), SignallingError);
    EXPECT_EQ(sent, 3);
}

TEST(SendUntilAnswered, TakesARefusalForAnAnswer) {
    int sent = 0;
    const auto send = [&] {
        ++sent;
        return answeredWith(404);
    };
    EXPECT_THROW(sendUntilAnswered(send, "sending"), SignallingError);
    EXPECT_EQ(sent, 1);
}

TEST(ReadIceServer, TurnsItIntoGStreamersForm) {
    EXPECT_EQ(parseIceServer("stun:127.0.0.1:3478").gstreamerUri(), "stun://127.0.0.1:3478");
    EXPECT_EQ(parseIceServer("turn:host:1?transport=tcp,us:er,pass word,and more").gstreamerUri(),
              "turn://us%3Aer:pass%20word%2Cand%20more@host:1?transport=tcp");
}

TEST(ReadIceServer, RefusesWhatIsNone) {
    EXPECT_THROW(parseIceServer("http://127.0.0.1"), std::invalid_argument);
    EXPECT_THROW(parseIceServer("turn:host:1,user"), std::invalid_argument);
}

Options parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "zelrtc-viewer");
    return parseOptions(static_cast<int>(arguments.size()), arguments.data());
}

int refusalOf(const std::vector<const char*>& arguments) {
    try {
        parse(arguments);
    } catch (const StartRefused& refused) {
        return refused.status;
    }
    return -1;
}

TEST(ReadOptions, TakesWhatACallNeeds) {
    const Options options =
        parse({"http://127.0.0.1:8080/", "--switch-at", "1.5:2", "--abort-at", "2", "--no-trickle"});
    EXPECT_EQ(options.camera.url, "http://127.0.0.1:8080");
    ASSERT_EQ(options.switches.size(), 1U);
    EXPECT_EQ(options.switches[0].at, Milliseconds(1500));
    EXPECT_EQ(options.switches[0].stream, 2);
    EXPECT_EQ(options.abortPoint, AbortPoint::kAfterTime);
    EXPECT_EQ(options.abortAfter, Milliseconds(2000));
    EXPECT_FALSE(options.trickle);
}

TEST(ReadOptions, TakesTheAddressAsTheCameraPrintsIt) {
    for (const char* address : {"http://127.0.0.1:8080", "http://127.0.0.1:8080/"}) {
        EXPECT_EQ(parse({address}).camera.url, "http://127.0.0.1:8080");
        EXPECT_EQ(parse({address}).camera.token, "");
    }
    EXPECT_EQ(parse({"http://127.0.0.1:8080/?token=0f2c"}).camera.url, "http://127.0.0.1:8080");
    EXPECT_EQ(parse({"http://127.0.0.1:8080/?token=0f2c"}).camera.token, "0f2c");
    EXPECT_EQ(parse({"https://192.0.2.7:8080/?token=0f2c"}).camera.url, "https://192.0.2.7:8080");
}

TEST(ReadOptions, TakesWhereToPassOn) {
    const Options one = parse({"http://127.0.0.1", "--pass-on", "127.0.0.1:5004"});
    ASSERT_EQ(one.passOn.size(), 1U);
    EXPECT_EQ(one.passOn[0].host, "127.0.0.1");
    EXPECT_EQ(one.passOn[0].port, 5004);
    EXPECT_FALSE(one.decode);
    EXPECT_FALSE(one.talk);
    const Options two = parse({"http://127.0.0.1", "--pass-on", "localhost:5004,[::1]:65534"});
    ASSERT_EQ(two.passOn.size(), 2U);
    EXPECT_FALSE(two.passOn[0].host.empty());
    EXPECT_EQ(two.passOn[1].host, "::1");
    EXPECT_TRUE(two.passOn[1].isIpv6);
    EXPECT_EQ(two.passOn[1].port, 65534);
}

TEST(ReadOptions, RefusesToPassOnToWhatIsNoAddress) {
    for (const char* text :
         {"127.0.0.1", "127.0.0.1:", ":5004", "127.0.0.1:0", "127.0.0.1:65535", "127.0.0.1:99999", "::1:5004",
          "127.0.0.1:5004,", "127.0.0.1:1,127.0.0.1:3,127.0.0.1:5", "no.such.host.invalid:1"}) {
        EXPECT_EQ(refusalOf({"http://127.0.0.1", "--pass-on", text}), 2) << text;
    }
    EXPECT_EQ(refusalOf({"http://127.0.0.1", "--pass-on", "127.0.0.1:5004", "--calls", "2"}), 2);
}

TEST(ReadOptions, RefusesBadUsageWithStatusTwo) {
    EXPECT_EQ(refusalOf({}), 2);
    EXPECT_EQ(refusalOf({"ftp://127.0.0.1"}), 2);
    EXPECT_EQ(refusalOf({"https://127.0.0.1", "--certificate", "/no/such/file"}), 2);
    EXPECT_EQ(refusalOf({"http://127.0.0.1", "--seconds", "soon"}), 2);
    EXPECT_EQ(refusalOf({"http://127.0.0.1", "--switch-at", "1:3"}), 2);
    EXPECT_EQ(refusalOf({"http://127.0.0.1", "--abort-at", "noon"}), 2);
    EXPECT_EQ(refusalOf({"http://127.0.0.1", "--whep", "--stream", "1"}), 2);
    EXPECT_EQ(refusalOf({"http://127.0.0.1", "--calls", "2", "--record", "x.wav"}), 2);
    EXPECT_EQ(refusalOf({"http://127.0.0.1", "--calls", "2", "--timeline", "x"}), 2);
    EXPECT_EQ(refusalOf({"--help"}), 0);
}

CallRecord goodRecord() {
    CallRecord record;
    record.frames = 1;
    record.decoded = 1;
    record.audioReceived = 1;
    return record;
}

TEST(ExitStatus, TellsGoodFromPoorFromRefusedCalls) {
    const Options options;
    CallRecord silent = goodRecord();
    silent.audioReceived = 0;
    CallRecord dark = goodRecord();
    dark.decoded = 0;
    CallRecord refused;
    refused.httpFailed = true;
    EXPECT_EQ(exitStatus({goodRecord()}, options), 0);
    EXPECT_EQ(exitStatus({goodRecord(), silent}, options), 1);
    EXPECT_EQ(exitStatus({dark}, options), 1);
    EXPECT_EQ(exitStatus({goodRecord(), refused}, options), 2);
}

TEST(CallStatistics, TellsWhereThePictureStoodStillAndWhereItsSizeChanged) {
    CallStatistics statistics;
    statistics.offerSent();
    statistics.frameReceived({100, true, {640, 360}});
    statistics.frameReceived({50, false, {640, 360}});
    statistics.frameReceived({60, false, {320, 180}});
    const CallRecord record = statistics.record();
    EXPECT_EQ(record.frames, 3U);
    EXPECT_EQ(record.keyFrames, 1U);
    EXPECT_EQ(record.bytes, 210U);
    ASSERT_EQ(record.sizes.size(), 2U);
    EXPECT_TRUE(record.sizes[0].keyFrame);
    EXPECT_FALSE(record.sizes[1].keyFrame);
}

TEST(CallStatistics, TellsFromWhichPacketOnThePictureWaitedForAKeyFrame) {
    CallStatistics statistics;
    statistics.offerSent();
    statistics.frameBegan();
    const CallRecord dark = statistics.record();
    statistics.frameBegan();
    statistics.frameReceived({100, true, {640, 360}});
    const CallRecord shown = statistics.record();
    statistics.frameBegan();
    ASSERT_TRUE(dark.firstPacketMs && shown.firstFrameBeganMs);
    EXPECT_EQ(shown.firstPacketMs, dark.firstPacketMs);
    EXPECT_GT(*shown.firstFrameBeganMs, *shown.firstPacketMs);
    EXPECT_EQ(statistics.record().firstFrameBeganMs, shown.firstFrameBeganMs);
}

TEST(CallStatistics, CountsAPictureWithAnImpossibleAgeAsUnreadable) {
    CallStatistics statistics;
    statistics.pictureDecoded(1000, 1040);
    statistics.pictureDecoded(0xFFFFFFF0U, 16);
    statistics.pictureDecoded(5000, 1040);
    statistics.pictureDecoded(std::nullopt, 1040);
    const CallRecord record = statistics.record();
    EXPECT_EQ(record.agesMs, (std::vector<uint32_t>{40, 32}));
    EXPECT_EQ(record.unreadable, 2U);
    EXPECT_EQ(record.decoded, 4U);
}

TEST(CallStatistics, TellsWhenTheFirstTenUnreadablePicturesCame) {
    CallStatistics statistics;
    statistics.pictureDecoded(1000, 1040);
    EXPECT_TRUE(statistics.record().unreadableMs.empty());
    for (int picture = 0; picture < 11; ++picture) {
        statistics.pictureDecoded(std::nullopt, 1040);
    }
    const CallRecord record = statistics.record();
    EXPECT_EQ(record.unreadable, 11U);
    ASSERT_EQ(record.unreadableMs.size(), 10U);
    EXPECT_TRUE(std::is_sorted(record.unreadableMs.begin(), record.unreadableMs.end()));
}

}  // namespace
}  // namespace zelrtc::viewer
