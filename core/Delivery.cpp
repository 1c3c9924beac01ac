/*
 * Walks the destination fields in order, trimming each with jtext::TrimControlBytes. DeliverToEach
 * sends and pauses for each non-empty address, and FirstDestination returns the first one, so both
 * pass over the same blank fields.
 */
#include "core/Delivery.h"

#include "jtext/trim.h"

void DeliverToEach(const std::vector<std::string>& destinationFields,
                   const std::function<void(const std::string& address)>& sendCopy,
                   const std::function<void()>& pause) {
    for (const std::string& field : destinationFields) {
        const std::string address = jtext::TrimControlBytes(field);
        if (address.empty()) {
            continue;
        }
        sendCopy(address);
        // The pause also follows the last copy.
        pause();
    }
}

std::string FirstDestination(const std::vector<std::string>& destinationFields) {
    for (const std::string& field : destinationFields) {
        std::string address = jtext::TrimControlBytes(field);
        if (!address.empty()) {
            return address;
        }
    }
    return {};
}
