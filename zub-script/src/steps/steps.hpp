#pragma once

// One branch per operation; each answers exactly one reply.

#include <cstdint>

#include <zub_script/script.hpp>
#include <zub_script_protocol/step.hpp>

namespace zub_script::steps {

namespace ops = zub_script_protocol::ops;

// Input and gestures.
Reply run(const ops::Tap& s);
Reply run(const ops::Key& s);
Reply run(const ops::Drag& s);
Reply run(const ops::Hover& s);
Reply run(const ops::Pan& s);
Reply run(const ops::Pinch& s);
Reply run(const ops::Rotate& s);
Reply run(const ops::Submit& s);
Reply run(const ops::Input& s);
Reply run(const ops::SetValue& s);
Reply run(const ops::Toggle& s);
Reply run(const ops::Activate& s);
Reply run(const ops::Select& s);
Reply run(const ops::Focus& s);

// Scrolling, lists and outlines.
Reply run(const ops::ScrollTo& s);
Reply run(const ops::Reorder& s);
Reply run(const ops::DeleteRow& s);
Reply run(const ops::SwipeRow& s);
Reply run(const ops::Expand& s);
Reply run(const ops::TreeMove& s);

// Menus and the toolbar.
Reply run(const ops::Menu& s);
Reply run(const ops::ContextMenu& s);
Reply run(const ops::Toolbar& s);

// Assertions.
Reply run(const ops::AssertMissing& s);
Reply run(const ops::AssertHidden& s);
Reply run(const ops::AssertText& s);
Reply run(const ops::AssertValue& s);
Reply run(const ops::AssertFrame& s);
Reply run(const ops::AssertNative& s);
Reply run(const ops::AssertFocused& s);
Reply run(const ops::AssertOpenedUrl& s);
Reply run(const ops::AssertAnnounced& s);
Reply run(const ops::AssertNoPlaceholders& s);
Reply run(const ops::A11yAudit& s);

// Captures.
Reply run(const ops::Screenshot& s, std::uint32_t revision);
Reply run(const ops::SamplePixel& s, std::uint32_t revision);

// Navigation, windows, presentations and size classes.
Reply run(const ops::DeepLink& s);
Reply run(const ops::OpenUrl& s);
Reply run(const ops::Navigate& s);
Reply run(const ops::NavBack& s);
Reply run(const ops::AssertRoute& s);
Reply run(const ops::CloseWindow& s);
Reply run(const ops::SetDialogMode& s);
Reply run(const ops::AssertNotPresented& s);
Reply run(const ops::AssertPresented& s);
Reply run(const ops::Respond& s);
Reply run(const ops::SizeClass& s);
Reply run(const ops::Resize& s);

// Web views.
Reply run(const ops::WebEval& s);

} // namespace zub_script::steps
