# This Source Code Form is subject to the terms of the Mozilla Public
# License, v. 2.0. If a copy of the MPL was not distributed with this
# file, You can obtain one at http://mozilla.org/MPL/2.0/.

## browser/locales/en-US/browser/menubar.ftl

## File menu

file-menu =
    .label = File
    .accesskey = F
tab-cmd =
    .label = New Tab
    .accesskey = T
new-user-context =
    .label = New Container Tab
    .accesskey = B
new-navigator-cmd =
    .label = New Window
    .accesskey = N
new-private-window =
    .label = New Private Window
    .accesskey = W

# Only displayed on OS X, and only on windows that aren't main browser windows,
# or when there are no windows but Firefox is still running.
open-location-cmd =
    .label = Open Location…
open-file-cmd =
    .label = Open File…
    .accesskey = O
close-cmd =
    .label = Close
    .accesskey = C
close-window =
    .label = Close Window
    .accesskey = d
save-page-cmd =
    .label = Save Page As…
    .accesskey = A
email-page-cmd =
    .label = Email Link…
    .accesskey = E
print-setup-cmd =
    .label = Page Setup…
    .accesskey = u
print-preview-cmd =
    .label = Print Preview
    .accesskey = v
print-cmd =
    .label = Print…
    .accesskey = P
go-offline-cmd =
    .label = Work Offline
    .accesskey = k
quit-application-cmd =
    .label = Quit
    .accesskey = Q

## Edit menu

edit-menu =
    .label = Edit
    .accesskey = E
undo-cmd =
    .label = Undo
    .accesskey = U
redo-cmd =
    .label = Redo
    .accesskey = R
cut-cmd =
    .label = Cut
    .accesskey = t
copy-cmd =
    .label = Copy
    .accesskey = C
paste-cmd =
    .label = Paste
    .accesskey = P
delete-cmd =
    .label = Delete
    .accesskey = D
select-all-cmd =
    .label = Select All
    .accesskey = A
find-on-cmd =
    .label = Find in This Page…
    .accesskey = F
find-again-cmd =
    .label = Find Again
    .accesskey = g
bidi-switch-text-direction-item =
    .label = Switch Text Direction
    .accesskey = w
preferences-cmd-unix =
    .label = Preferences
    .accesskey = n

## View menu

view-menu =
    .label = View
    .accesskey = V
view-toolbars-menu =
    .label = Toolbars
    .accesskey = T
view-customize-toolbar =
    .label = Customize…
    .accesskey = C
view-sidebar-menu =
    .label = Sidebar
    .accesskey = e
bookmarks-button =
    .label = Bookmarks
history-button =
    .label = History
synced-tabs =
    .label = Synced Tabs
full-zoom =
    .label = Zoom
    .accesskey = Z
full-zoom-enlarge-cmd =
    .label = Zoom In
    .accesskey = I
full-zoom-reduce-cmd =
    .label = Zoom Out
    .accesskey = O
full-zoom-reset-cmd =
    .label = Reset
    .accesskey = R
full-zoom-toggle-cmd =
    .label = Zoom Text Only
    .accesskey = T
page-style-menu =
    .label = Page Style
    .accesskey = y
page-style-no-style =
    .label = No Style
    .accesskey = n
page-style-persistent-only =
    .label = Basic Page Style
    .accesskey = b
charset-menu2 =
    .label = Text Encoding
    .accesskey = c
