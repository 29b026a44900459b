/** @file ice_server.h A STUN or TURN server as a person types it and as GStreamer wants it. */
#ifndef APPS_VIEWER_ICE_SERVER_H
#define APPS_VIEWER_ICE_SERVER_H

#include <string>

namespace zelrtc::viewer {

struct IceServer {
    std::string url;  // RFC 7064 and 7065: stun:host:port, turn:host:port?transport=tcp
    std::string user;
    std::string credential;

    bool isStun() const;

    /** webrtcbin's form: stun://host:port or turn://user:credential@host:port. */
    std::string gstreamerUri() const;
};

/**
 * Reads "URL" or "URL,USER,CREDENTIAL".
 * @throws std::invalid_argument with a reason if the text is neither
 */
IceServer parseIceServer(const std::string& text);

}  // namespace zelrtc::viewer

#endif
