# Deutsch

## Application
app_title = Velto
about_tagline = Ein Webbrowser, der nicht im Weg steht.

## Menus
menu_file = Ablage
menu_edit = Bearbeiten
menu_view = Darstellung
menu_history = Verlauf
menu_bookmarks = Lesezeichen
menu_tabs = Tabs

## Tabs
new_tab = Neuer Tab
new_private_tab = Neuer privater Tab
private_tab = Privater Tab
close_tab = Tab schließen
close_other_tabs = Andere Tabs schließen
duplicate_tab = Tab duplizieren
reopen_closed_tab = Geschlossenen Tab wieder öffnen
recently_closed = Zuletzt geschlossen
no_closed_tabs = Keine zuletzt geschlossenen Tabs
show_all_tabs = Alle Tabs anzeigen
next_tab = Nächster Tab
previous_tab = Vorheriger Tab
tab_number = Tab { $n }
last_tab = Letzter Tab
tab_count =
    { $n ->
        [one] 1 Tab
       *[other] { $n } Tabs
    }
open_in_new_tab = In neuem Tab öffnen
open_in_background_tab = In Hintergrund-Tab öffnen
open_location = Adresse öffnen …
private_explainer = Privates Surfen: Seiten, die du in diesem Tab besuchst, bleiben aus deinem Verlauf, und der Tab wird beim Schließen vergessen.

## Navigation
back = Zurück
forward = Vorwärts
reload = Seite neu laden
stop_loading = Laden stoppen
home = Startseite
share = Teilen
more = Mehr
done = Fertig
edit = Bearbeiten
cancel = Abbrechen
settings = Einstellungen

## Address field
address_placeholder = Mit { $engine } suchen oder Adresse eingeben
secure_connection = Sichere Verbindung
clear_text = Löschen
search_with = Mit { $engine } suchen
go_to_site = Zur Website
switch_to_tab = Zum Tab wechseln · { $site }
fill_in_search = In die Suche übernehmen

## Find in page and zoom
find_on_page = Auf Seite suchen …
find_placeholder = Auf Seite suchen
find_previous = Vorheriger Treffer
find_next = Nächster Treffer
find_none = Nicht gefunden
find_count = { $current } von { $total }
text_size = Textgröße
desktop_site = Desktop-Website
request_desktop_site = Desktop-Website anfordern
request_mobile_site = Mobile Website anfordern
hide_toolbar = Symbolleiste ausblenden
actual_size_percent = Originalgröße ({ $percent } %)
page_menu = Seitenmenü
show_toolbar = Symbolleiste einblenden
zoom_in = Vergrößern
zoom_out = Verkleinern
actual_size = Originalgröße

## Bookmarks and history
show_library = Lesezeichen und Verlauf
show_bookmarks = Lesezeichen anzeigen
show_all_history = Gesamten Verlauf anzeigen
bookmarks = Lesezeichen
history = Verlauf
add_bookmark = Lesezeichen hinzufügen
remove_bookmark = Lesezeichen entfernen
copy_link = Link kopieren
delete_history_item = Aus dem Verlauf entfernen
search_bookmarks = Lesezeichen durchsuchen
search_history = Verlauf durchsuchen
bookmarks_empty = Setze ein Lesezeichen, um eine Seite hier und auf der Startseite zu behalten.
history_empty = Besuchte Seiten erscheinen hier.
no_matches = Nichts passt zu deiner Suche.
favorites = Favoriten
favorites_empty = Deine Lesezeichen erscheinen hier.
frequently_visited = Häufig besucht
today = Heute
yesterday = Gestern
monday = Montag
tuesday = Dienstag
wednesday = Mittwoch
thursday = Donnerstag
friday = Freitag
saturday = Samstag
sunday = Sonntag
clear_history_button = Löschen …
clear_history_prompt = Verlauf löschen für:
clear_last_hour = Die letzte Stunde
clear_today = Heute
clear_two_days = Heute und gestern
clear_all_history = Gesamter Verlauf
clear_history_message = Beim Löschen werden die besuchten Seiten aus deinem Verlauf entfernt.
delete = Löschen

## Settings
settings_search = Suche
settings_browsing = Surfen
settings_address_bar = Adressleiste
settings_privacy = Datenschutz
search_engine = Suchmaschine
search_custom = Eigene
search_custom_template = Suchadresse
search_custom_placeholder = https://search.example.org/search?q=%s
search_custom_caption = Die Adresse der Ergebnisseite, mit %s an der Stelle der Suche.
search_suggestions = Suchvorschläge
search_suggestions_caption = Sendet, was du in die Adressleiste tippst, schon beim Tippen an die Suchmaschine.
library_suggestions = Velto-Vorschläge
library_suggestions_caption = Bietet beim Tippen Seiten aus Verlauf und Lesezeichen an.
settings_tabs = Tabs
address_at_top = Adressleiste oben
address_at_top_caption = Zeigt die Adressleiste auf einem Telefon über der Seite statt darunter.
open_links_background = Links im Hintergrund öffnen
close_tabs = Tabs schließen
close_tabs_manually = Manuell
close_tabs_day = Nach einem Tag
close_tabs_week = Nach einer Woche
close_tabs_month = Nach einem Monat
home_page = Startseite
home_page_placeholder = Startseite
restore_tabs = Tabs vom letzten Mal wieder öffnen
show_frequent = Häufig besuchte Websites anzeigen
full_address = Vollständige Adresse anzeigen
upgrade_https = Auf HTTPS umstellen
upgrade_https_caption = Lädt eingetippte http://-Adressen sicher, wenn die Website es erlaubt.
page_zoom = Seitenzoom
blocking = Werbung und Tracker
blocking_level = Blockieren
blocking_off = Aus
blocking_light = Leicht
blocking_strong = Stark
blocking_aggressive = Aggressiv
blocking_caption = Leicht blockiert die meisten Tracker und etwas Werbung. Stark blockiert mehr Tracker und Werbung; manche Websites funktionieren dann nicht. Aggressiv blockiert fast alle Tracker und Werbung; Websites werden nicht funktionieren.
blocking_update = Listen jetzt aktualisieren
blocking_unavailable = Inhaltsblocker ist nicht verfügbar.
blocking_status_off = Blockieren ist aus.
blocking_status_waiting = Filterlisten werden geladen …
blocking_status_ready =
    { $lists ->
        [one] 1 Filterliste in Gebrauch, aktuell gehalten.
       *[other] { $lists } Filterlisten in Gebrauch, aktuell gehalten.
    }
blocking_status_failed = Die Filterlisten konnten nicht geladen werden. Velto versucht es erneut.
blocking_status_download_failed = { $lists } konnte nicht geladen werden: { $cause }. Velto versucht es um { $time } erneut.
blocking_custom = Eigene
blocking_filter_lists = Filterlisten
blocking_lists_caption = Wer eine Liste ein- oder ausschaltet oder eine Option ändert, macht das Blockieren zu „Eigene“. Eine Vorgabe stellt den Anfang wieder her.
blocking_lists_general = Listen
blocking_lists_regional = Regionale Listen
blocking_lists_added = Hinzugefügte Listen
blocking_purpose_privacy = Tracker
blocking_purpose_ads = Werbung
blocking_purpose_cookies = Cookie-Hinweise
blocking_purpose_annoyances = Störendes
blocking_purpose_social = Soziale Widgets
blocking_purpose_regional = Regionale Werbung
blocking_purpose_security = Schadsoftware und Betrug
blocking_list_not_downloaded = Nicht geladen
blocking_list_failed = Laden fehlgeschlagen
blocking_list_stale = Aktualisierung fehlgeschlagen; letzte Kopie in Gebrauch
blocking_list_updated_now = Gerade aktualisiert
blocking_list_updated_minutes =
    { $n ->
        [one] Vor 1 Minute aktualisiert
       *[other] Vor { $n } Minuten aktualisiert
    }
blocking_list_updated_hours =
    { $n ->
        [one] Vor 1 Stunde aktualisiert
       *[other] Vor { $n } Stunden aktualisiert
    }
blocking_list_updated_days =
    { $n ->
        [one] Vor 1 Tag aktualisiert
       *[other] Vor { $n } Tagen aktualisiert
    }
blocking_add_list = Liste hinzufügen
blocking_add_list_placeholder = https://lists.example.org/list.txt
blocking_add_list_caption = Listen im Adblock-Plus- oder Hosts-Format funktionieren. Regeln, die Skripte ausführen oder Seiten umschreiben, werden gezählt, aber nicht angewendet.
blocking_add_checking = Liste wird geprüft …
blocking_add_failed = Diese Liste konnte nicht hinzugefügt werden: { $error }
blocking_add_done =
    { $rules ->
        [one] „{ $title }“ hinzugefügt: 1 Regel.
       *[other] „{ $title }“ hinzugefügt: { $rules } Regeln.
    }
blocking_add_unsupported =
    { $n ->
        [one] 1 Regel kann nicht angewendet werden.
       *[other] { $n } Regeln können nicht angewendet werden.
    }
blocking_remove_list = Entfernen
blocking_options = Optionen
blocking_document_blocking = Seiten blockierter Websites sperren
blocking_document_blocking_caption = Links zu einer Website auf einer Liste öffnen sich nicht.
blocking_same_site = Eigene Anfragen der Website blockieren
blocking_same_site_caption = Blockiert Werbung, die eine Website selbst ausliefert. Fängt mehr ab, aber mehr Websites funktionieren nicht.
blocking_restore_preset = Vorgabe wiederherstellen
blocking_status_preparing = Filterlisten werden vorbereitet …
blocking_status_kept = { $lists } konnte nicht geladen werden. Die bisherigen Listen bleiben in Gebrauch.
blocking_reload_offer = Die Listen haben sich geändert. Lade die Seite neu, um sie zu nutzen.
blocking_reload_page = Seite neu laden
blocking_this_site = Blockieren auf dieser Website
blocking_site_default = Standard verwenden ({ $level })
blocked_count =
    { $n ->
        [one] 1 Element blockiert
       *[other] { $n } Elemente blockiert
    }
blocking_filter_off = Blockieren ist aus: Der Anfragefilter konnte nicht geladen werden
clear_history = Verlauf löschen
clear_history_confirm = Den gesamten Verlauf löschen? Das kann nicht rückgängig gemacht werden.
clear_website_data = Website-Daten löschen
clear_website_data_caption = Entfernt Cookies, Caches und gespeicherte Website-Daten und meldet dich von Websites ab.
clear_website_data_confirm = Alle Cookies und Website-Daten entfernen? Du wirst von Websites abgemeldet.
clear_bookmarks = Alle Lesezeichen löschen
clear_bookmarks_confirm = Jedes Lesezeichen löschen? Das kann nicht rückgängig gemacht werden.

## Downloads, links to other applications, sign-in and error pages
downloads = Downloads
download_confirm = „{ $name }“ laden?
download = Laden
search_downloads = Downloads durchsuchen
downloads_empty = Geladene Dateien erscheinen hier.
download_progress = { $received } von { $total }
download_failed = Fehlgeschlagen
download_canceled = Abgebrochen
clear_downloads = Löschen
remove_download = Aus der Liste entfernen
download_open_failed = Keine Anwendung kann „{ $name }“ öffnen.
open_app_title = In einer anderen App öffnen?
open_app_message = Dieser Link öffnet sich außerhalb von Velto: { $url }
open = Öffnen
sign_in_title = Anmelden
sign_in_message = „{ $host }“ fragt nach Name und Passwort.
sign_in_failed = Dieser Name oder dieses Passwort wurde nicht akzeptiert.
user_name = Benutzername
password = Passwort
sign_in = Anmelden
error_offline_title = Du bist offline
error_offline_message = Verbinde dich mit dem Internet und versuche es dann erneut.
error_host_title = Website nicht gefunden
error_host_message = Velto findet den Server „{ $host }“ nicht.
error_timeout_title = Die Website hat zu lange gebraucht
error_timeout_message = „{ $host }“ hat nicht rechtzeitig geantwortet.
error_connection_title = Keine Verbindung
error_connection_message = Velto konnte keine Verbindung zu „{ $host }“ herstellen.
error_secure_title = Keine sichere Verbindung
error_secure_message = Velto konnte keine sichere Verbindung zu „{ $host }“ herstellen.
error_certificate_title = Diese Verbindung ist nicht privat
error_certificate_message = „{ $host }“ hat ein Sicherheitszertifikat, dem nicht vertraut wird. Jemand könnte sich als diese Website ausgeben, um deine Daten zu stehlen.
error_crashed_title = Diese Seite funktioniert nicht mehr
error_crashed_message = Ein Problem mit der Seite hat sie beendet.
error_memory_title = Diese Seite hat zu viel Speicher belegt
error_memory_message = Velto hat die Seite geschlossen, weil sie zu viel Arbeitsspeicher deines Computers belegt hat.
error_other_title = Diese Seite kann nicht geöffnet werden
error_other_message = Velto konnte die Seite bei „{ $host }“ nicht öffnen.
try_again = Erneut versuchen
visit_anyway = Website trotzdem besuchen
visit_anyway_title = Diese Website besuchen?
visit_anyway_message = Deine Verbindung zu „{ $host }“ wird nicht privat sein.

## User agent setting
settings_websites = Websites
user_agent = User-Agent
user_agent_caption = Was Velto Websites über sich sagt. Seiten laden neu, wenn sich das ändert.
user_agent_default = Standard
user_agent_engine = Eingebettete Web-Ansicht
user_agent_custom = Eigener User-Agent

## Permission prompts
permission_camera = Velto nutzt die Kamera, wenn eine besuchte Website danach fragt, zum Beispiel für einen Videoanruf.
permission_microphone = Velto nutzt das Mikrofon, wenn eine besuchte Website danach fragt, zum Beispiel für einen Anruf.
permission_location_when_in_use = Velto teilt deinen Standort nur dann mit einer besuchten Website, wenn du es erlaubst, zum Beispiel für eine Karte.
permission_motion = Velto gibt Bewegungs- und Lagedaten an eine besuchte Website weiter, wenn sie danach fragt, zum Beispiel für ein Spiel.
permission_NSSpeechRecognitionUsageDescription = Velto nutzt die Spracherkennung, wenn eine besuchte Website danach fragt, zum Beispiel für die Sprachsuche.
home_page_not_address = Das ist keine Webadresse, daher wird die Startseite angezeigt.
user_agent_custom_refused = Ein User-Agent darf keine Steuerzeichen enthalten; der Standard wird gesendet.
blocking_add_not_https = die Adresse muss mit https:// beginnen
blocking_add_too_long = die Adresse ist zu lang
desktop_generic_name = Webbrowser
desktop_comment = Im Web surfen
