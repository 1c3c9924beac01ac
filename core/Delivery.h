#pragma once

#include <functional>
#include <string>
#include <vector>

// The delivery loop of the notification and forward mails: every destination
// field in order, trimmed of the bytes 0x00 to 0x20 at both ends; an empty one
// is passed over, every other one gets one copy through `sendCopy` followed by
// `pause`. An error of `sendCopy` ends the loop at once (no pause, no further
// copies) and goes on to the caller.
void DeliverToEach(const std::vector<std::string>& destinationFields,
                   const std::function<void(const std::string& address)>& sendCopy,
                   const std::function<void()>& pause);

// The first destination field that is not empty once trimmed, trimmed; empty
// when there is none.
[[nodiscard]] std::string FirstDestination(const std::vector<std::string>& destinationFields);
