#include <gtest/gtest.h>

#include "text/ice_server_url.h"

namespace zelrtc::test {

namespace {

std::string uriFor(const std::string& text, const std::string& user = "", const std::string& credential = "") {
    const std::optional<zelrtc::hostsdk::IceServerUrl> url = zelrtc::hostsdk::parseIceServerUrl(text);
    return url ? zelrtc::hostsdk::webrtcbinUri(*url, user, credential) : "refused";
}

}  // namespace

TEST(IceServerUrl, getsTheDefaultPortOfItsScheme) {
    EXPECT_EQ(uriFor("stun:stun.example.org"), "stun://stun.example.org:3478");
    EXPECT_EQ(uriFor("stun:stun.example.org:19302"), "stun://stun.example.org:19302");
    EXPECT_EQ(uriFor("turns:turn.example.org", "u", "p"), "turns://u:p@turn.example.org:5349?transport=tcp");
}

TEST(IceServerUrl, carriesUserAndCredentialEncoded) {
    EXPECT_EQ(uriFor("turn:turn.example.org:3478?transport=udp", "1700000000:cam@home", "a/b+c=%"),
              "turn://1700000000%3Acam%40home:a%2Fb%2Bc%3D%25@turn.example.org:3478?transport=udp");
    EXPECT_EQ(uriFor("stun:stun.example.org", "user", "secret"), "stun://stun.example.org:3478");
}

TEST(IceServerUrl, keepsTheTransportOfARelay) {
    EXPECT_EQ(uriFor("turn:192.0.2.9:443?transport=tcp", "u", "p"), "turn://u:p@192.0.2.9:443?transport=tcp");
    EXPECT_EQ(uriFor("turn:192.0.2.9:443?transport=udp", "u", "p"), "turn://u:p@192.0.2.9:443?transport=udp");
    EXPECT_EQ(uriFor("turn:192.0.2.9:443", "u", "p"), "turn://u:p@192.0.2.9:443?transport=udp");
}

TEST(IceServerUrl, mayHoldAnIpv6Address) {
    EXPECT_EQ(uriFor("turn:[2001:db8::1]:3479", "u", "p"), "turn://u:p@[2001:db8::1]:3479?transport=udp");
    EXPECT_EQ(uriFor("stun:[2001:db8::1]"), "stun://[2001:db8::1]:3478");
}

TEST(IceServerUrl, thatIsNoneIsRefused) {
    for (const char* const text :
         {"", "stun", "stun:", "http://example.org", "turn:example.org:0", "turn:example.org:x",
          "turn:example.org:65536", "turn:example.org?transport=sctp", "stun:[2001:db8::1", "turn:user@example.org",
          "stun:exa mple.org", "stun://example.org"}) {
        EXPECT_EQ(uriFor(text), "refused") << text;
    }
}

}  // namespace zelrtc::test
