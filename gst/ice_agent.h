/**
 * @file ice_agent.h The ICE agent under webrtcbin: how it gathers and checks, and what it has found. Its settings must
 * be set before the pipeline starts.
 */
#ifndef GST_ICE_AGENT_H
#define GST_ICE_AGENT_H

#include <cstddef>
#include <string>

#include "gst/handles.h"

namespace zelrtc::gst {

constexpr const char* kLoopbackAddress = "127.0.0.1";

// libnice's agent, which webrtcbin wraps in one of its own.
GstPtr<GObject> niceAgent(GstElement* webrtcbin);

// The settings that make gathering and connecting quick.
void speedUpAgent(GstElement* webrtcbin);

// Gathers no TCP candidates.
void gatherUdpOnly(GstElement* webrtcbin);

// Gathers only on this address and others added this way. Throws std::runtime_error if it is not an address.
void gatherOn(GstElement* webrtcbin, const std::string& address);

// The agent skips loopback by default; on a host with no other interface it would find no candidate.
void gatherOnLoopbackIfAlone(GstElement* webrtcbin);

// A STUN or TURN server, as stun://host:port or turn://user:password@host:port. False if webrtcbin refuses it.
bool addIceServer(GstElement* webrtcbin, const std::string& uri);

// How many local candidates libnice's agent has for a stream, reported to webrtcbin or not. Any thread.
size_t countCandidates(GObject* agent, guint stream);

}  // namespace zelrtc::gst

#endif
