# Español

## Application
app_title = Velto
about_tagline = Un navegador web que no se interpone.

## Menus
menu_file = Archivo
menu_edit = Edición
menu_view = Visualización
menu_history = Historial
menu_bookmarks = Marcadores
menu_tabs = Pestañas

## Tabs
new_tab = Nueva pestaña
new_private_tab = Nueva pestaña privada
private_tab = Pestaña privada
close_tab = Cerrar pestaña
close_other_tabs = Cerrar las demás pestañas
duplicate_tab = Duplicar pestaña
reopen_closed_tab = Reabrir pestaña cerrada
recently_closed = Cerradas recientemente
no_closed_tabs = No hay pestañas cerradas recientemente
show_all_tabs = Mostrar todas las pestañas
next_tab = Pestaña siguiente
previous_tab = Pestaña anterior
tab_number = Pestaña { $n }
last_tab = Última pestaña
tab_count =
    { $n ->
        [one] 1 pestaña
       *[other] { $n } pestañas
    }
open_in_new_tab = Abrir en una pestaña nueva
open_in_background_tab = Abrir en segundo plano
open_location = Abrir dirección…
private_explainer = Navegación privada: las páginas que visitas en esta pestaña no entran en tu historial, y la pestaña se olvida al cerrarla.

## Navigation
back = Atrás
forward = Adelante
reload = Volver a cargar la página
stop_loading = Detener la carga
home = Inicio
share = Compartir
more = Más
done = OK
edit = Editar
cancel = Cancelar
settings = Ajustes

## Address field
address_placeholder = Busca en { $engine } o escribe una dirección
secure_connection = Conexión segura
clear_text = Borrar
search_with = Buscar en { $engine }
go_to_site = Ir al sitio
switch_to_tab = Ir a la pestaña · { $site }
fill_in_search = Completar búsqueda

## Find in page and zoom
find_on_page = Buscar en la página…
find_placeholder = Buscar en la página
find_previous = Coincidencia anterior
find_next = Coincidencia siguiente
find_none = Sin resultados
find_count = { $current } de { $total }
text_size = Tamaño del texto
desktop_site = Sitio de escritorio
request_desktop_site = Solicitar sitio de escritorio
request_mobile_site = Solicitar sitio móvil
hide_toolbar = Ocultar barra de herramientas
actual_size_percent = Tamaño real ({ $percent } %)
page_menu = Menú de la página
show_toolbar = Mostrar barra de herramientas
zoom_in = Ampliar
zoom_out = Reducir
actual_size = Tamaño real

## Bookmarks and history
show_library = Marcadores e historial
show_bookmarks = Mostrar marcadores
show_all_history = Mostrar todo el historial
bookmarks = Marcadores
history = Historial
add_bookmark = Añadir marcador
remove_bookmark = Eliminar marcador
copy_link = Copiar enlace
delete_history_item = Eliminar del historial
search_bookmarks = Buscar marcadores
search_history = Buscar en el historial
bookmarks_empty = Añade un marcador para guardar una página aquí y en la página de inicio.
history_empty = Las páginas que visites aparecerán aquí.
no_matches = Nada coincide con tu búsqueda.
favorites = Favoritos
favorites_empty = Tus marcadores aparecerán aquí.
frequently_visited = Visitados con frecuencia
today = Hoy
yesterday = Ayer
monday = Lunes
tuesday = Martes
wednesday = Miércoles
thursday = Jueves
friday = Viernes
saturday = Sábado
sunday = Domingo
clear_history_button = Borrar…
clear_history_prompt = Borrar el historial de:
clear_last_hour = La última hora
clear_today = Hoy
clear_two_days = Hoy y ayer
clear_all_history = Todo el historial
clear_history_message = Al borrar se eliminan de tu historial las páginas que visitaste.
delete = Eliminar

## Settings
settings_search = Búsqueda
settings_browsing = Navegación
settings_address_bar = Barra de direcciones
settings_privacy = Privacidad
search_engine = Buscador
search_custom = Personalizado
search_custom_template = Dirección de búsqueda
search_custom_placeholder = https://search.example.org/search?q=%s
search_custom_caption = La dirección de la página de resultados, con %s donde va la búsqueda.
search_suggestions = Sugerencias de búsqueda
search_suggestions_caption = Envía al buscador lo que escribes en la barra de direcciones mientras escribes.
library_suggestions = Sugerencias de Velto
library_suggestions_caption = Ofrece páginas de tu historial y tus marcadores mientras escribes.
settings_tabs = Pestañas
address_at_top = Barra de direcciones arriba
address_at_top_caption = En un teléfono, muestra la barra de direcciones encima de la página en lugar de debajo.
open_links_background = Abrir enlaces en segundo plano
close_tabs = Cerrar pestañas
close_tabs_manually = Manualmente
close_tabs_day = Tras un día
close_tabs_week = Tras una semana
close_tabs_month = Tras un mes
home_page = Página de inicio
home_page_placeholder = Página de inicio
restore_tabs = Reabrir las pestañas de la última vez
show_frequent = Mostrar sitios visitados con frecuencia
full_address = Mostrar la dirección completa
upgrade_https = Pasar a HTTPS
upgrade_https_caption = Carga de forma segura las direcciones http:// escritas cuando el sitio lo permite.
page_zoom = Zoom de página
blocking = Anuncios y rastreadores
blocking_level = Bloqueo
blocking_off = Desactivado
blocking_light = Ligero
blocking_strong = Fuerte
blocking_aggressive = Agresivo
blocking_caption = Ligero bloquea la mayoría de los rastreadores y algunos anuncios. Fuerte bloquea más rastreadores y anuncios; algunos sitios pueden fallar. Agresivo bloquea casi todos los rastreadores y anuncios; los sitios fallarán.
blocking_update = Actualizar listas ahora
blocking_unavailable = El bloqueo de contenido no está disponible.
blocking_status_off = El bloqueo está desactivado.
blocking_status_waiting = Descargando listas de filtros…
blocking_status_ready =
    { $lists ->
        [one] Usando 1 lista de filtros, siempre al día.
       *[other] Usando { $lists } listas de filtros, siempre al día.
    }
blocking_status_failed = No se pudieron descargar las listas de filtros. Velto lo volverá a intentar.
blocking_status_download_failed = No se pudo descargar { $lists }: { $cause }. Velto lo volverá a intentar a las { $time }.
blocking_custom = Personalizado
blocking_filter_lists = Listas de filtros
blocking_lists_caption = Activar o desactivar una lista, o cambiar una opción, hace que el bloqueo sea personalizado. Restaura un ajuste predefinido para empezar de nuevo.
blocking_lists_general = Listas
blocking_lists_regional = Listas regionales
blocking_lists_added = Listas añadidas
blocking_purpose_privacy = Rastreadores
blocking_purpose_ads = Anuncios
blocking_purpose_cookies = Avisos de cookies
blocking_purpose_annoyances = Molestias
blocking_purpose_social = Widgets sociales
blocking_purpose_regional = Anuncios regionales
blocking_purpose_security = Malware y estafas
blocking_list_not_downloaded = No descargada
blocking_list_failed = Error de descarga
blocking_list_stale = La actualización falló; se usa la última copia
blocking_list_updated_now = Actualizada ahora mismo
blocking_list_updated_minutes =
    { $n ->
        [one] Actualizada hace 1 minuto
       *[other] Actualizada hace { $n } minutos
    }
blocking_list_updated_hours =
    { $n ->
        [one] Actualizada hace 1 hora
       *[other] Actualizada hace { $n } horas
    }
blocking_list_updated_days =
    { $n ->
        [one] Actualizada hace 1 día
       *[other] Actualizada hace { $n } días
    }
blocking_add_list = Añadir lista
blocking_add_list_placeholder = https://lists.example.org/list.txt
blocking_add_list_caption = Funcionan las listas en formato Adblock Plus o hosts. Las reglas que ejecutan scripts o reescriben páginas se cuentan pero no se aplican.
blocking_add_checking = Comprobando la lista…
blocking_add_failed = No se pudo añadir esta lista: { $error }
blocking_add_done =
    { $rules ->
        [one] Añadida «{ $title }»: 1 regla.
       *[other] Añadida «{ $title }»: { $rules } reglas.
    }
blocking_add_unsupported =
    { $n ->
        [one] 1 regla no se puede aplicar.
       *[other] { $n } reglas no se pueden aplicar.
    }
blocking_remove_list = Eliminar
blocking_options = Opciones
blocking_document_blocking = Bloquear páginas de sitios bloqueados
blocking_document_blocking_caption = Los enlaces a un sitio de una lista no se abren.
blocking_same_site = Bloquear las peticiones propias del sitio
blocking_same_site_caption = Bloquea los anuncios que sirve el propio sitio. Atrapa más, pero fallan más sitios.
blocking_restore_preset = Restaurar ajuste predefinido
blocking_status_preparing = Preparando listas de filtros…
blocking_status_kept = No se pudo descargar { $lists }. Se siguen usando las listas anteriores.
blocking_reload_offer = Las listas han cambiado. Vuelve a cargar la página para usarlas.
blocking_reload_page = Volver a cargar
blocking_this_site = Bloqueo en este sitio
blocking_site_default = Usar el predeterminado ({ $level })
blocked_count =
    { $n ->
        [one] 1 elemento bloqueado
       *[other] { $n } elementos bloqueados
    }
blocking_filter_off = El bloqueo está desactivado: no se pudo cargar el filtro de solicitudes
clear_history = Borrar historial
clear_history_confirm = ¿Borrar todo el historial de navegación? No se puede deshacer.
clear_website_data = Borrar datos de sitios web
clear_website_data_caption = Elimina cookies, cachés y datos guardados de sitios, y cierra tus sesiones en sitios web.
clear_website_data_confirm = ¿Eliminar todas las cookies y los datos de sitios web? Se cerrarán tus sesiones en sitios web.
clear_bookmarks = Eliminar todos los marcadores
clear_bookmarks_confirm = ¿Eliminar todos los marcadores? No se puede deshacer.

## Downloads, links to other applications, sign-in and error pages
downloads = Descargas
download_confirm = ¿Descargar «{ $name }»?
download = Descargar
search_downloads = Buscar descargas
downloads_empty = Los archivos que descargues aparecerán aquí.
download_progress = { $received } de { $total }
download_failed = Error
download_canceled = Cancelada
clear_downloads = Borrar
remove_download = Quitar de la lista
download_open_failed = Ninguna aplicación puede abrir «{ $name }».
open_app_title = ¿Abrir en otra app?
open_app_message = Este enlace se abre fuera de Velto: { $url }
open = Abrir
sign_in_title = Iniciar sesión
sign_in_message = «{ $host }» pide un nombre y una contraseña.
sign_in_failed = Ese nombre o esa contraseña no se aceptaron.
user_name = Nombre de usuario
password = Contraseña
sign_in = Iniciar sesión
error_offline_title = No tienes conexión
error_offline_message = Conéctate a internet y vuelve a intentarlo.
error_host_title = No se encuentra el sitio
error_host_message = Velto no encuentra el servidor «{ $host }».
error_timeout_title = El sitio tardó demasiado en responder
error_timeout_message = «{ $host }» no respondió a tiempo.
error_connection_title = No se puede conectar
error_connection_message = Velto no pudo conectarse a «{ $host }».
error_secure_title = No se puede conectar de forma segura
error_secure_message = Velto no pudo establecer una conexión segura con «{ $host }».
error_certificate_title = Esta conexión no es privada
error_certificate_message = «{ $host }» tiene un certificado de seguridad que no es de confianza. Alguien podría hacerse pasar por el sitio para robar tu información.
error_crashed_title = Esta página dejó de funcionar
error_crashed_message = Un problema con la página hizo que se cerrara.
error_memory_title = Esta página usó demasiada memoria
error_memory_message = Velto cerró la página porque estaba usando demasiada memoria de tu ordenador.
error_other_title = No se puede abrir esta página
error_other_message = Velto no pudo abrir la página en «{ $host }».
try_again = Reintentar
visit_anyway = Visitar el sitio de todos modos
visit_anyway_title = ¿Visitar este sitio web?
visit_anyway_message = Tu conexión con «{ $host }» no será privada.

## User agent setting
settings_websites = Sitios web
user_agent = Agente de usuario
user_agent_caption = Lo que Velto dice a los sitios web que es. Las páginas se vuelven a cargar cuando esto cambia.
user_agent_default = Predeterminado
user_agent_engine = Vista web integrada
user_agent_custom = Agente de usuario personalizado

## Permission prompts
permission_camera = Velto usa la cámara cuando un sitio web que visitas lo pide, por ejemplo para una videollamada.
permission_microphone = Velto usa el micrófono cuando un sitio web que visitas lo pide, por ejemplo para una llamada.
permission_location_when_in_use = Velto comparte tu ubicación con un sitio web solo cuando lo permites, por ejemplo para un mapa.
permission_motion = Velto pasa datos de movimiento y orientación a un sitio web que lo pide, por ejemplo para un juego.
permission_NSSpeechRecognitionUsageDescription = Velto usa el reconocimiento de voz cuando un sitio web que visitas lo pide, por ejemplo para buscar por voz.
home_page_not_address = Esto no es una dirección web, así que se muestra la página de inicio.
user_agent_custom_refused = Un agente de usuario no puede contener caracteres de control; se envía el predeterminado.
blocking_add_not_https = la dirección debe empezar por https://
blocking_add_too_long = la dirección es demasiado larga
desktop_generic_name = Navegador web
desktop_comment = Navega por la web
