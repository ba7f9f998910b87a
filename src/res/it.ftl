# Italiano

## Application
app_title = Velto
about_tagline = Un browser web che non si mette in mezzo.

## Menus
menu_file = File
menu_edit = Modifica
menu_view = Vista
menu_history = Cronologia
menu_bookmarks = Segnalibri
menu_tabs = Pannelli

## Tabs
new_tab = Nuovo pannello
new_private_tab = Nuovo pannello privato
private_tab = Pannello privato
close_tab = Chiudi pannello
close_other_tabs = Chiudi gli altri pannelli
duplicate_tab = Duplica pannello
reopen_closed_tab = Riapri pannello chiuso
recently_closed = Chiusi di recente
no_closed_tabs = Nessun pannello chiuso di recente
show_all_tabs = Mostra tutti i pannelli
next_tab = Pannello successivo
previous_tab = Pannello precedente
tab_number = Pannello { $n }
last_tab = Ultimo pannello
tab_count =
    { $n ->
        [one] 1 pannello
       *[other] { $n } pannelli
    }
open_in_new_tab = Apri in un nuovo pannello
open_in_background_tab = Apri in un pannello in background
open_location = Apri indirizzo…
private_explainer = Navigazione privata: le pagine che visiti in questo pannello restano fuori dalla cronologia e il pannello viene dimenticato quando lo chiudi.

## Navigation
back = Indietro
forward = Avanti
reload = Ricarica la pagina
stop_loading = Interrompi caricamento
home = Home
share = Condividi
more = Altro
done = Fine
edit = Modifica
cancel = Annulla
settings = Impostazioni

## Address field
address_placeholder = Cerca con { $engine } o inserisci un indirizzo
secure_connection = Connessione sicura
clear_text = Cancella
search_with = Cerca con { $engine }
go_to_site = Vai al sito
switch_to_tab = Passa al pannello · { $site }
fill_in_search = Completa la ricerca

## Find in page and zoom
find_on_page = Trova nella pagina…
find_placeholder = Trova nella pagina
find_previous = Risultato precedente
find_next = Risultato successivo
find_none = Non trovato
find_count = { $current } di { $total }
text_size = Dimensione testo
desktop_site = Sito desktop
request_desktop_site = Richiedi sito desktop
request_mobile_site = Richiedi sito mobile
hide_toolbar = Nascondi barra strumenti
actual_size_percent = Dimensioni reali ({ $percent }%)
page_menu = Menu pagina
show_toolbar = Mostra barra strumenti
zoom_in = Ingrandisci
zoom_out = Riduci
actual_size = Dimensioni reali

## Bookmarks and history
show_library = Segnalibri e cronologia
show_bookmarks = Mostra segnalibri
show_all_history = Mostra tutta la cronologia
bookmarks = Segnalibri
history = Cronologia
add_bookmark = Aggiungi segnalibro
remove_bookmark = Rimuovi segnalibro
copy_link = Copia link
delete_history_item = Rimuovi dalla cronologia
search_bookmarks = Cerca nei segnalibri
search_history = Cerca nella cronologia
bookmarks_empty = Aggiungi un segnalibro per tenere una pagina qui e nella pagina iniziale.
history_empty = Le pagine che visiti appaiono qui.
no_matches = Nessun risultato per la ricerca.
favorites = Preferiti
favorites_empty = I tuoi segnalibri appaiono qui.
frequently_visited = Visitati spesso
today = Oggi
yesterday = Ieri
monday = Lunedì
tuesday = Martedì
wednesday = Mercoledì
thursday = Giovedì
friday = Venerdì
saturday = Sabato
sunday = Domenica
clear_history_button = Cancella…
clear_history_prompt = Cancella la cronologia di:
clear_last_hour = L’ultima ora
clear_today = Oggi
clear_two_days = Oggi e ieri
clear_all_history = Tutta la cronologia
clear_history_message = La cancellazione rimuove dalla cronologia le pagine che hai visitato.
delete = Elimina

## Settings
settings_search = Ricerca
settings_browsing = Navigazione
settings_address_bar = Barra degli indirizzi
settings_privacy = Privacy
search_engine = Motore di ricerca
search_custom = Personalizzato
search_custom_template = Indirizzo di ricerca
search_custom_placeholder = https://search.example.org/search?q=%s
search_custom_caption = L’indirizzo della pagina dei risultati, con %s al posto della ricerca.
search_suggestions = Suggerimenti di ricerca
search_suggestions_caption = Invia al motore di ricerca ciò che scrivi nella barra degli indirizzi mentre scrivi.
library_suggestions = Suggerimenti di Velto
library_suggestions_caption = Propone pagine dalla cronologia e dai segnalibri mentre scrivi.
settings_tabs = Pannelli
address_at_top = Barra degli indirizzi in alto
address_at_top_caption = Su un telefono, mostra la barra degli indirizzi sopra la pagina invece che sotto.
open_links_background = Apri i link in background
close_tabs = Chiudi pannelli
close_tabs_manually = Manualmente
close_tabs_day = Dopo un giorno
close_tabs_week = Dopo una settimana
close_tabs_month = Dopo un mese
home_page = Pagina iniziale
home_page_placeholder = Pagina iniziale
restore_tabs = Riapri i pannelli dell’ultima volta
show_frequent = Mostra i siti visitati spesso
full_address = Mostra l’indirizzo completo
upgrade_https = Passa a HTTPS
upgrade_https_caption = Carica in modo sicuro gli indirizzi http:// digitati quando il sito lo consente.
page_zoom = Zoom pagina
blocking = Pubblicità e tracker
blocking_level = Blocco
blocking_off = Disattivato
blocking_light = Leggero
blocking_strong = Forte
blocking_aggressive = Aggressivo
blocking_caption = Leggero blocca la maggior parte dei tracker e alcune pubblicità. Forte blocca più tracker e pubblicità; alcuni siti potrebbero non funzionare. Aggressivo blocca quasi tutti i tracker e le pubblicità; i siti non funzioneranno.
blocking_update = Aggiorna ora le liste
blocking_unavailable = Il blocco dei contenuti non è disponibile.
blocking_status_off = Il blocco è disattivato.
blocking_status_waiting = Scaricamento delle liste di filtri…
blocking_status_ready =
    { $lists ->
        [one] In uso 1 lista di filtri, tenuta aggiornata.
       *[other] In uso { $lists } liste di filtri, tenute aggiornate.
    }
blocking_status_failed = Impossibile scaricare le liste di filtri. Velto riproverà.
blocking_status_download_failed = Impossibile scaricare { $lists }: { $cause }. Velto riproverà alle { $time }.
blocking_custom = Personalizzato
blocking_filter_lists = Liste di filtri
blocking_lists_caption = Attivare o disattivare una lista, o cambiare un’opzione, rende il blocco personalizzato. Ripristina una preimpostazione per ricominciare.
blocking_lists_general = Liste
blocking_lists_regional = Liste regionali
blocking_lists_added = Liste aggiunte
blocking_purpose_privacy = Tracker
blocking_purpose_ads = Pubblicità
blocking_purpose_cookies = Avvisi sui cookie
blocking_purpose_annoyances = Fastidi
blocking_purpose_social = Widget social
blocking_purpose_regional = Pubblicità regionali
blocking_purpose_security = Malware e truffe
blocking_list_not_downloaded = Non scaricata
blocking_list_failed = Scaricamento non riuscito
blocking_list_stale = Aggiornamento non riuscito; in uso l’ultima copia
blocking_list_updated_now = Aggiornata adesso
blocking_list_updated_minutes =
    { $n ->
        [one] Aggiornata 1 minuto fa
       *[other] Aggiornata { $n } minuti fa
    }
blocking_list_updated_hours =
    { $n ->
        [one] Aggiornata 1 ora fa
       *[other] Aggiornata { $n } ore fa
    }
blocking_list_updated_days =
    { $n ->
        [one] Aggiornata 1 giorno fa
       *[other] Aggiornata { $n } giorni fa
    }
blocking_add_list = Aggiungi lista
blocking_add_list_placeholder = https://lists.example.org/list.txt
blocking_add_list_caption = Funzionano le liste in formato Adblock Plus o hosts. Le regole che eseguono script o riscrivono le pagine vengono contate ma non applicate.
blocking_add_checking = Verifica della lista…
blocking_add_failed = Impossibile aggiungere questa lista: { $error }
blocking_add_done =
    { $rules ->
        [one] Aggiunta «{ $title }»: 1 regola.
       *[other] Aggiunta «{ $title }»: { $rules } regole.
    }
blocking_add_unsupported =
    { $n ->
        [one] 1 regola non può essere applicata.
       *[other] { $n } regole non possono essere applicate.
    }
blocking_remove_list = Rimuovi
blocking_options = Opzioni
blocking_document_blocking = Blocca le pagine dei siti bloccati
blocking_document_blocking_caption = I link a un sito presente in una lista non si aprono.
blocking_same_site = Blocca le richieste del sito stesso
blocking_same_site_caption = Blocca le pubblicità servite dal sito stesso. Ne ferma di più, ma più siti non funzionano.
blocking_restore_preset = Ripristina preimpostazione
blocking_status_preparing = Preparazione delle liste di filtri…
blocking_status_kept = Impossibile scaricare { $lists }. Restano in uso le liste precedenti.
blocking_reload_offer = Le liste sono cambiate. Ricarica la pagina per usarle.
blocking_reload_page = Ricarica la pagina
blocking_this_site = Blocco su questo sito
blocking_site_default = Usa predefinito ({ $level })
blocked_count =
    { $n ->
        [one] 1 elemento bloccato
       *[other] { $n } elementi bloccati
    }
blocking_filter_off = Il blocco è disattivato: impossibile caricare il filtro delle richieste
clear_history = Cancella cronologia
clear_history_confirm = Cancellare tutta la cronologia di navigazione? Non si può annullare.
clear_website_data = Cancella dati dei siti
clear_website_data_caption = Rimuove cookie, cache e dati salvati dei siti, disconnettendoti dai siti web.
clear_website_data_confirm = Rimuovere tutti i cookie e i dati dei siti? Verrai disconnesso dai siti web.
clear_bookmarks = Elimina tutti i segnalibri
clear_bookmarks_confirm = Eliminare tutti i segnalibri? Non si può annullare.

## Downloads, links to other applications, sign-in and error pages
downloads = Download
download_confirm = Scaricare «{ $name }»?
download = Scarica
search_downloads = Cerca nei download
downloads_empty = I file che scarichi appaiono qui.
download_progress = { $received } di { $total }
download_failed = Non riuscito
download_canceled = Annullato
clear_downloads = Cancella
remove_download = Rimuovi dall’elenco
download_open_failed = Nessuna applicazione può aprire «{ $name }».
open_app_title = Aprire in un’altra app?
open_app_message = Questo link si apre fuori da Velto: { $url }
open = Apri
sign_in_title = Accedi
sign_in_message = «{ $host }» chiede un nome e una password.
sign_in_failed = Quel nome o quella password non sono stati accettati.
user_name = Nome utente
password = Password
sign_in = Accedi
error_offline_title = Sei offline
error_offline_message = Connettiti a internet, poi riprova.
error_host_title = Sito non trovato
error_host_message = Velto non trova il server «{ $host }».
error_timeout_title = Il sito ha impiegato troppo a rispondere
error_timeout_message = «{ $host }» non ha risposto in tempo.
error_connection_title = Impossibile connettersi
error_connection_message = Velto non è riuscito a connettersi a «{ $host }».
error_secure_title = Impossibile connettersi in modo sicuro
error_secure_message = Velto non è riuscito a stabilire una connessione sicura con «{ $host }».
error_certificate_title = Questa connessione non è privata
error_certificate_message = «{ $host }» ha un certificato di sicurezza non attendibile. Qualcuno potrebbe fingersi il sito per rubare le tue informazioni.
error_crashed_title = Questa pagina ha smesso di funzionare
error_crashed_message = Un problema con la pagina l’ha fatta chiudere.
error_memory_title = Questa pagina usava troppa memoria
error_memory_message = Velto ha chiuso la pagina perché usava troppa memoria del computer.
error_other_title = Impossibile aprire questa pagina
error_other_message = Velto non è riuscito ad aprire la pagina di «{ $host }».
try_again = Riprova
visit_anyway = Visita comunque il sito
visit_anyway_title = Visitare questo sito web?
visit_anyway_message = La tua connessione a «{ $host }» non sarà privata.

## User agent setting
settings_websites = Siti web
user_agent = User agent
user_agent_caption = Ciò che Velto dice di essere ai siti web. Le pagine si ricaricano quando cambia.
user_agent_default = Predefinito
user_agent_engine = Vista web incorporata
user_agent_custom = User agent personalizzato

## Permission prompts
permission_camera = Velto usa la fotocamera quando un sito web che visiti lo chiede, ad esempio per una videochiamata.
permission_microphone = Velto usa il microfono quando un sito web che visiti lo chiede, ad esempio per una chiamata.
permission_location_when_in_use = Velto condivide la tua posizione con un sito web solo quando lo consenti, ad esempio per una mappa.
permission_motion = Velto passa i dati di movimento e orientamento a un sito web che li chiede, ad esempio per un gioco.
permission_NSSpeechRecognitionUsageDescription = Velto usa il riconoscimento vocale quando un sito web che visiti lo chiede, ad esempio per la ricerca vocale.
home_page_not_address = Questo non è un indirizzo web, quindi viene mostrata la pagina iniziale.
user_agent_custom_refused = Uno user agent non può contenere caratteri di controllo; viene inviato quello predefinito.
blocking_add_not_https = l'indirizzo deve iniziare con https://
blocking_add_too_long = l'indirizzo è troppo lungo
desktop_generic_name = Browser web
desktop_comment = Naviga nel web
