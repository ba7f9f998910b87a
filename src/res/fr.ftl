# Français

## Application
app_title = Velto
about_tagline = Un navigateur web qui sait se faire oublier.

## Menus
menu_file = Fichier
menu_edit = Édition
menu_view = Présentation
menu_history = Historique
menu_bookmarks = Signets
menu_tabs = Onglets

## Tabs
new_tab = Nouvel onglet
new_private_tab = Nouvel onglet privé
private_tab = Onglet privé
close_tab = Fermer l’onglet
close_other_tabs = Fermer les autres onglets
duplicate_tab = Dupliquer l’onglet
reopen_closed_tab = Rouvrir l’onglet fermé
recently_closed = Fermés récemment
no_closed_tabs = Aucun onglet fermé récemment
show_all_tabs = Afficher tous les onglets
next_tab = Onglet suivant
previous_tab = Onglet précédent
tab_number = Onglet { $n }
last_tab = Dernier onglet
tab_count =
    { $n ->
        [one] { $n } onglet
       *[other] { $n } onglets
    }
open_in_new_tab = Ouvrir dans un nouvel onglet
open_in_background_tab = Ouvrir en arrière-plan
open_location = Ouvrir l’adresse…
private_explainer = Navigation privée : les pages visitées dans cet onglet restent hors de votre historique, et l’onglet est oublié à sa fermeture.

## Navigation
back = Précédent
forward = Suivant
reload = Recharger la page
stop_loading = Arrêter le chargement
home = Accueil
share = Partager
more = Plus
done = OK
edit = Modifier
cancel = Annuler
settings = Réglages

## Address field
address_placeholder = Rechercher avec { $engine } ou saisir une adresse
secure_connection = Connexion sécurisée
clear_text = Effacer
search_with = Rechercher avec { $engine }
go_to_site = Aller au site
switch_to_tab = Aller à l’onglet · { $site }
fill_in_search = Reprendre dans la recherche

## Find in page and zoom
find_on_page = Rechercher dans la page…
find_placeholder = Rechercher dans la page
find_previous = Résultat précédent
find_next = Résultat suivant
find_none = Introuvable
find_count = { $current } sur { $total }
text_size = Taille du texte
desktop_site = Site pour ordinateur
request_desktop_site = Demander le site pour ordinateur
request_mobile_site = Demander le site mobile
hide_toolbar = Masquer la barre d’outils
actual_size_percent = Taille réelle ({ $percent } %)
page_menu = Menu de la page
show_toolbar = Afficher la barre d’outils
zoom_in = Agrandir
zoom_out = Réduire
actual_size = Taille réelle

## Bookmarks and history
show_library = Signets et historique
show_bookmarks = Afficher les signets
show_all_history = Afficher tout l’historique
bookmarks = Signets
history = Historique
add_bookmark = Ajouter un signet
remove_bookmark = Supprimer le signet
copy_link = Copier le lien
delete_history_item = Retirer de l’historique
search_bookmarks = Rechercher dans les signets
search_history = Rechercher dans l’historique
bookmarks_empty = Ajoutez un signet pour garder une page ici et sur la page d’accueil.
history_empty = Les pages que vous visitez apparaissent ici.
no_matches = Aucun résultat pour votre recherche.
favorites = Favoris
favorites_empty = Vos signets apparaissent ici.
frequently_visited = Sites fréquents
today = Aujourd’hui
yesterday = Hier
monday = Lundi
tuesday = Mardi
wednesday = Mercredi
thursday = Jeudi
friday = Vendredi
saturday = Samedi
sunday = Dimanche
clear_history_button = Effacer…
clear_history_prompt = Effacer l’historique :
clear_last_hour = La dernière heure
clear_today = Aujourd’hui
clear_two_days = Aujourd’hui et hier
clear_all_history = Tout l’historique
clear_history_message = L’effacement retire de votre historique les pages que vous avez visitées.
delete = Supprimer

## Settings
settings_search = Recherche
settings_browsing = Navigation
settings_address_bar = Barre d’adresse
settings_privacy = Confidentialité
search_engine = Moteur de recherche
search_custom = Personnalisé
search_custom_template = Adresse de recherche
search_custom_placeholder = https://search.example.org/search?q=%s
search_custom_caption = L’adresse de la page de résultats, avec %s à la place de la recherche.
search_suggestions = Suggestions de recherche
search_suggestions_caption = Envoie au moteur de recherche ce que vous tapez dans la barre d’adresse, au fil de la saisie.
library_suggestions = Suggestions de Velto
library_suggestions_caption = Propose des pages de votre historique et de vos signets pendant la saisie.
settings_tabs = Onglets
address_at_top = Barre d’adresse en haut
address_at_top_caption = Sur un téléphone, affiche la barre d’adresse au-dessus de la page plutôt qu’en dessous.
open_links_background = Ouvrir les liens en arrière-plan
close_tabs = Fermer les onglets
close_tabs_manually = Manuellement
close_tabs_day = Après un jour
close_tabs_week = Après une semaine
close_tabs_month = Après un mois
home_page = Page d’accueil
home_page_placeholder = Page de démarrage
restore_tabs = Rouvrir les onglets de la dernière fois
show_frequent = Afficher les sites fréquents
full_address = Afficher l’adresse complète
upgrade_https = Passer en HTTPS
upgrade_https_caption = Charge de façon sécurisée les adresses http:// saisies quand le site le permet.
page_zoom = Zoom de la page
blocking = Publicités et traqueurs
blocking_level = Blocage
blocking_off = Désactivé
blocking_light = Léger
blocking_strong = Fort
blocking_aggressive = Agressif
blocking_caption = Léger bloque la plupart des traqueurs et quelques publicités. Fort bloque plus de traqueurs et de publicités ; certains sites peuvent ne plus fonctionner. Agressif bloque presque tous les traqueurs et publicités ; des sites ne fonctionneront plus.
blocking_update = Mettre à jour les listes
blocking_unavailable = Le blocage de contenu n’est pas disponible.
blocking_status_off = Le blocage est désactivé.
blocking_status_waiting = Téléchargement des listes de filtres…
blocking_status_ready =
    { $lists ->
        [one] { $lists } liste de filtres utilisée, tenue à jour.
       *[other] { $lists } listes de filtres utilisées, tenues à jour.
    }
blocking_status_failed = Impossible de télécharger les listes de filtres. Velto réessaiera.
blocking_status_download_failed = Impossible de télécharger { $lists } : { $cause }. Velto réessaiera à { $time }.
blocking_custom = Personnalisé
blocking_filter_lists = Listes de filtres
blocking_lists_caption = Activer ou désactiver une liste, ou changer une option, rend le blocage personnalisé. Restaurez un préréglage pour repartir de zéro.
blocking_lists_general = Listes
blocking_lists_regional = Listes régionales
blocking_lists_added = Listes ajoutées
blocking_purpose_privacy = Traqueurs
blocking_purpose_ads = Publicités
blocking_purpose_cookies = Bandeaux de cookies
blocking_purpose_annoyances = Nuisances
blocking_purpose_social = Widgets sociaux
blocking_purpose_regional = Publicités régionales
blocking_purpose_security = Logiciels malveillants et arnaques
blocking_list_not_downloaded = Non téléchargée
blocking_list_failed = Échec du téléchargement
blocking_list_stale = Mise à jour échouée ; dernière copie utilisée
blocking_list_updated_now = Mise à jour à l’instant
blocking_list_updated_minutes =
    { $n ->
        [one] Mise à jour il y a { $n } minute
       *[other] Mise à jour il y a { $n } minutes
    }
blocking_list_updated_hours =
    { $n ->
        [one] Mise à jour il y a { $n } heure
       *[other] Mise à jour il y a { $n } heures
    }
blocking_list_updated_days =
    { $n ->
        [one] Mise à jour il y a { $n } jour
       *[other] Mise à jour il y a { $n } jours
    }
blocking_add_list = Ajouter une liste
blocking_add_list_placeholder = https://lists.example.org/list.txt
blocking_add_list_caption = Les listes au format Adblock Plus ou hosts fonctionnent. Les règles qui exécutent des scripts ou réécrivent les pages sont comptées mais pas appliquées.
blocking_add_checking = Vérification de la liste…
blocking_add_failed = Impossible d’ajouter cette liste : { $error }
blocking_add_done =
    { $rules ->
        [one] « { $title } » ajoutée : { $rules } règle.
       *[other] « { $title } » ajoutée : { $rules } règles.
    }
blocking_add_unsupported =
    { $n ->
        [one] { $n } règle ne peut pas être appliquée.
       *[other] { $n } règles ne peuvent pas être appliquées.
    }
blocking_remove_list = Supprimer
blocking_options = Options
blocking_document_blocking = Bloquer les pages des sites bloqués
blocking_document_blocking_caption = Les liens vers un site d’une liste ne s’ouvrent pas.
blocking_same_site = Bloquer les requêtes du site lui-même
blocking_same_site_caption = Bloque les publicités servies par le site lui-même. Attrape davantage, mais plus de sites ne fonctionnent plus.
blocking_restore_preset = Restaurer le préréglage
blocking_status_preparing = Préparation des listes de filtres…
blocking_status_kept = Impossible de télécharger { $lists }. Les listes précédentes restent utilisées.
blocking_reload_offer = Les listes ont changé. Rechargez la page pour les utiliser.
blocking_reload_page = Recharger la page
blocking_this_site = Blocage sur ce site
blocking_site_default = Utiliser le réglage par défaut ({ $level })
blocked_count =
    { $n ->
        [one] { $n } élément bloqué
       *[other] { $n } éléments bloqués
    }
blocking_filter_off = Le blocage est désactivé : le filtre des requêtes n’a pas pu être chargé
clear_history = Effacer l’historique
clear_history_confirm = Effacer tout l’historique de navigation ? C’est irréversible.
clear_website_data = Effacer les données des sites
clear_website_data_caption = Supprime les cookies, les caches et les données des sites, ce qui vous déconnecte des sites web.
clear_website_data_confirm = Supprimer tous les cookies et données des sites ? Vous serez déconnecté des sites web.
clear_bookmarks = Supprimer tous les signets
clear_bookmarks_confirm = Supprimer tous les signets ? C’est irréversible.

## Downloads, links to other applications, sign-in and error pages
downloads = Téléchargements
download_confirm = Télécharger « { $name } » ?
download = Télécharger
search_downloads = Rechercher dans les téléchargements
downloads_empty = Les fichiers que vous téléchargez apparaissent ici.
download_progress = { $received } sur { $total }
download_failed = Échec
download_canceled = Annulé
clear_downloads = Effacer
remove_download = Retirer de la liste
download_open_failed = Aucune application ne peut ouvrir « { $name } ».
open_app_title = Ouvrir dans une autre app ?
open_app_message = Ce lien s’ouvre en dehors de Velto : { $url }
open = Ouvrir
sign_in_title = Connexion
sign_in_message = « { $host } » demande un nom et un mot de passe.
sign_in_failed = Ce nom ou ce mot de passe n’a pas été accepté.
user_name = Nom d’utilisateur
password = Mot de passe
sign_in = Se connecter
error_offline_title = Vous êtes hors ligne
error_offline_message = Connectez-vous à internet, puis réessayez.
error_host_title = Site introuvable
error_host_message = Velto ne trouve pas le serveur « { $host } ».
error_timeout_title = Le site a mis trop de temps à répondre
error_timeout_message = « { $host } » n’a pas répondu à temps.
error_connection_title = Connexion impossible
error_connection_message = Velto n’a pas pu se connecter à « { $host } ».
error_secure_title = Connexion sécurisée impossible
error_secure_message = Velto n’a pas pu établir une connexion sécurisée avec « { $host } ».
error_certificate_title = Cette connexion n’est pas privée
error_certificate_message = « { $host } » présente un certificat de sécurité non fiable. Quelqu’un essaie peut-être de se faire passer pour le site afin de voler vos informations.
error_crashed_title = Cette page ne fonctionne plus
error_crashed_message = Un problème avec la page l’a fait fermer.
error_memory_title = Cette page utilisait trop de mémoire
error_memory_message = Velto a fermé la page, car elle utilisait trop de mémoire de votre ordinateur.
error_other_title = Impossible d’ouvrir cette page
error_other_message = Velto n’a pas pu ouvrir la page de « { $host } ».
try_again = Réessayer
visit_anyway = Visiter le site quand même
visit_anyway_title = Visiter ce site web ?
visit_anyway_message = Votre connexion à « { $host } » ne sera pas privée.

## User agent setting
settings_websites = Sites web
user_agent = Agent utilisateur
user_agent_caption = Ce que Velto annonce aux sites web. Les pages se rechargent quand ce réglage change.
user_agent_default = Par défaut
user_agent_engine = Vue web intégrée
user_agent_custom = Agent utilisateur personnalisé

## Permission prompts
permission_camera = Velto utilise la caméra quand un site web que vous visitez le demande, par exemple pour un appel vidéo.
permission_microphone = Velto utilise le micro quand un site web que vous visitez le demande, par exemple pour un appel.
permission_location_when_in_use = Velto ne partage votre position avec un site web que si vous l’autorisez, par exemple pour une carte.
permission_motion = Velto transmet les données de mouvement et d’orientation à un site web qui les demande, par exemple pour un jeu.
permission_NSSpeechRecognitionUsageDescription = Velto utilise la reconnaissance vocale quand un site web que vous visitez le demande, par exemple pour une recherche vocale.
home_page_not_address = Ce n'est pas une adresse web : la page d'accueil s'affiche.
user_agent_custom_refused = Un agent utilisateur ne peut pas contenir de caractères de contrôle ; celui par défaut est envoyé.
blocking_add_not_https = l'adresse doit commencer par https://
blocking_add_too_long = l'adresse est trop longue
desktop_generic_name = Navigateur web
desktop_comment = Naviguer sur le web
