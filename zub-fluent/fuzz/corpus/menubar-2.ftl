## History menu

history-menu =
    .label = History
    .accesskey = s
show-all-history-cmd2 =
    .label = Show All History
clear-recent-history =
    .label = Clear Recent History…
sync-tabs-menu3 =
    .label = Synced Tabs
history-restore-last-session =
    .label = Restore Previous Session
hidden-tabs =
    .label = Hidden Tabs
history-undo-menu =
    .label = Recently Closed Tabs
history-undo-window-menu =
    .label = Recently Closed Windows

## Bookmarks menu

bookmarks-menu =
    .label = Bookmarks
    .accesskey = B
show-all-bookmarks2 =
    .label = Show All Bookmarks
add-cur-pages-cmd =
    .label = Bookmark All Tabs…
personalbar-cmd =
    .label = Bookmarks Toolbar
other-bookmarks-cmd =
    .label = Other Bookmarks
mobile-bookmarks-cmd =
    .label = Mobile Bookmarks

## Tools menu
