history-remember-description = { -brand-short-name } will remember your browsing, download, form and search history.
history-dontremember-description = { -brand-short-name } will use the same settings as private browsing, and will not remember any history as you browse the Web.

history-private-browsing-permanent =
    .label = Always use private browsing mode
    .accesskey = p

history-remember-option =
    .label = Remember my browsing and download history
    .accesskey = b

history-remember-search-option =
    .label = Remember search and form history
    .accesskey = f

history-clear-on-close-option =
    .label = Clear history when { -brand-short-name } closes
    .accesskey = r

history-clear-on-close-settings =
    .label = Settings…
    .accesskey = t

history-clear-button =
    .label = Clear History…
    .accesskey = s

## Privacy Section - Site Data

sitedata-header = Cookies and Site Data

sitedata-learn-more = Learn more

sitedata-accept-cookies-option =
    .label = Accept cookies and site data from websites (recommended)
    .accesskey = A

sitedata-block-cookies-option =
    .label = Block cookies and site data (may cause websites to break)
    .accesskey = B

sitedata-keep-until = Keep until
    .accesskey = u

sitedata-keep-until-expire =
    .label = They expire
sitedata-keep-until-closed =
    .label = { -brand-short-name } is closed

sitedata-accept-third-party-desc = Accept third-party cookies and site data
    .accesskey = y

sitedata-accept-third-party-always-option =
    .label = Always
sitedata-accept-third-party-visited-option =
    .label = From visited
sitedata-accept-third-party-never-option =
    .label = Never

sitedata-clear =
    .label = Clear Data…
    .accesskey = l

sitedata-settings =
    .label = Manage Data…
    .accesskey = M

sitedata-cookies-exceptions =
    .label = Exceptions…
    .accesskey = E

## Privacy Section - Address Bar

addressbar-header = Address Bar

addressbar-suggest = When using the address bar, suggest

addressbar-locbar-history-option =
    .label = Browsing history
    .accesskey = h
addressbar-locbar-bookmarks-option =
    .label = Bookmarks
    .accesskey = k
addressbar-locbar-openpage-option =
    .label = Open tabs
    .accesskey = O

addressbar-suggestions-settings = Change preferences for search engine suggestions

## Privacy Section - Tracking

tracking-header = Tracking Protection

tracking-desc = Tracking Protection blocks online trackers that collect your browsing data across multiple websites. <a data-l10n-name="learn-more">Learn more about Tracking Protection and your privacy</a>

tracking-mode-label = Use Tracking Protection to block known trackers

tracking-mode-always =
    .label = Always
    .accesskey = y
tracking-mode-private =
    .label = Only in private windows
    .accesskey = l
tracking-mode-never =
    .label = Never
    .accesskey = N
