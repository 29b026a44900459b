/**
 * @file ice_agent.h The ICE agent under webrtcbin: how it gathers and checks, and what it has found. The settings come
 * before the pipeline starts.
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

// Leaves TCP candidates out.
void gatherUdpOnly(GstElement* webrtcbin);

// Gathers on this address, and on no other than those named so. Throws std::runtime_error when it is no address.
void gatherOn(GstElement* webrtcbin, const std::string& address);

// The agent leaves loopback out unless it is told to use it; where there is nothing else it would find no candidate.
void gatherOnLoopbackIfAlone(GstElement* webrtcbin);

// A STUN or TURN server, as stun://host:port or turn://user:password@host:port. False when webrtcbin refuses it.
bool addIceServer(GstElement* webrtcbin, const std::string& uri);

// How many of this side's candidates libnice's agent knows of in a stream, told to webrtcbin or not yet. Any thread.
size_t countCandidates(GObject* agent, guint stream);

}  // namespace zelrtc::gst

#endif
