containers-icon-fingerprint =
    .label = Fingerprint
containers-icon-briefcase =
    .label = Briefcase
# String represents a money sign but currently uses a dollar sign
# so don't change to local currency. See Bug 1291672.
containers-icon-dollar =
    .label = Dollar sign
containers-icon-cart =
    .label = Shopping cart
containers-icon-circle =
    .label = Dot
containers-icon-vacation =
    .label = Vacation
containers-icon-gift =
    .label = Gift
containers-icon-food =
    .label = Food
containers-icon-fruit =
    .label = Fruit
containers-icon-pet =
    .label = Pet
containers-icon-tree =
    .label = Tree
containers-icon-chill =
    .label = Chill
# This Source Code Form is subject to the terms of the Mozilla Public
# License, v. 2.0. If a copy of the MPL was not distributed with this
# file, You can obtain one at http://mozilla.org/MPL/2.0/.

fonts-window =
    .title = Fonts

fonts-window-close =
    .key = w

## Font groups by language

fonts-langgroup-header = Fonts for
    .accesskey = F
