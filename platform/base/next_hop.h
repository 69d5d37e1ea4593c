// The server that mail leaves to, as settings name it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quzo::platform {

struct NextHop {
    std::string host; // see readHostName(); an IPv6 address without brackets
    std::uint16_t port = 25;
    bool alwaysTls = false; // the connection begins with TLS
    std::string user{};     // for logging in; empty: nobody logs in
    std::string password{};

    friend bool operator==(const NextHop&, const NextHop&) = default;
};

// Reads "smtp://HOST", "smtps://HOST:PORT" or "smtp://USER:PASSWORD@HOST". An IPv6 address stands in
// brackets; in user and password "%XX" stands for a byte. Without a port it is 25, or 465 for smtps. Nothing
// for any other text, a user without a password among them.
std::optional<NextHop> readNextHop(std::string_view url);

} // namespace quzo::platform
