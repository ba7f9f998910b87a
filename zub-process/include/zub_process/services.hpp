#pragma once

// Start-up services and notification handlers registered at link time.
// This application registers none.

#include <span>
#include <string>
#include <vector>

namespace zub_process::services {

struct NotificationEvent {
    enum class Kind { Registered, RegistrationFailed, Received };
    Kind kind = Kind::Received;
    std::string text;  // the failure of RegistrationFailed
    bool opened = false; // Received: whether the user opened the notification
};

using Service = void (*)();
using NotificationHandler = void (*)(const NotificationEvent&);

std::span<const Service> SERVICES();
std::span<const NotificationHandler> NOTIFICATION_HANDLERS();

// Runs every start-up service once per process.
void initialize();
void notification(const NotificationEvent& event);

} // namespace zub_process::services
