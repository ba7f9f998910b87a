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
