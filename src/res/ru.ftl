# Русский

## Application
app_title = Velto
about_tagline = Браузер, который не мешает.

## Menus
menu_file = Файл
menu_edit = Правка
menu_view = Вид
menu_history = История
menu_bookmarks = Закладки
menu_tabs = Вкладки

## Tabs
new_tab = Новая вкладка
new_private_tab = Новая частная вкладка
private_tab = Частная вкладка
close_tab = Закрыть вкладку
close_other_tabs = Закрыть другие вкладки
duplicate_tab = Дублировать вкладку
reopen_closed_tab = Открыть закрытую вкладку
recently_closed = Недавно закрытые
no_closed_tabs = Нет недавно закрытых вкладок
show_all_tabs = Показать все вкладки
next_tab = Следующая вкладка
previous_tab = Предыдущая вкладка
tab_number = Вкладка { $n }
last_tab = Последняя вкладка
tab_count =
    { $n ->
        [one] { $n } вкладка
        [few] { $n } вкладки
        [many] { $n } вкладок
       *[other] { $n } вкладки
    }
open_in_new_tab = Открыть в новой вкладке
open_in_background_tab = Открыть в фоновой вкладке
open_location = Открыть адрес…
private_explainer = Частный просмотр: страницы, открытые в этой вкладке, не попадают в историю, а сама вкладка забывается, когда вы её закрываете.

## Navigation
back = Назад
forward = Вперёд
reload = Обновить страницу
stop_loading = Остановить загрузку
home = Домой
share = Поделиться
more = Ещё
done = Готово
edit = Изменить
cancel = Отменить
settings = Настройки

## Address field
address_placeholder = Поиск в { $engine } или адрес
secure_connection = Защищённое соединение
clear_text = Очистить
search_with = Искать в { $engine }
go_to_site = Перейти на сайт
switch_to_tab = Перейти на вкладку · { $site }
fill_in_search = Подставить в поиск

## Find in page and zoom
find_on_page = Найти на странице…
find_placeholder = Найти на странице
find_previous = Предыдущее совпадение
find_next = Следующее совпадение
find_none = Не найдено
find_count = { $current } из { $total }
text_size = Размер текста
desktop_site = Полная версия сайта
request_desktop_site = Запросить полную версию
request_mobile_site = Запросить мобильную версию
hide_toolbar = Скрыть панель инструментов
actual_size_percent = Реальный размер ({ $percent } %)
page_menu = Меню страницы
show_toolbar = Показать панель инструментов
zoom_in = Увеличить
zoom_out = Уменьшить
actual_size = Реальный размер

## Bookmarks and history
show_library = Закладки и история
show_bookmarks = Показать закладки
show_all_history = Показать всю историю
bookmarks = Закладки
history = История
add_bookmark = Добавить закладку
remove_bookmark = Удалить закладку
copy_link = Скопировать ссылку
delete_history_item = Удалить из истории
search_bookmarks = Поиск в закладках
search_history = Поиск в истории
bookmarks_empty = Добавьте закладку, чтобы страница была здесь и на начальной странице.
history_empty = Здесь появятся страницы, которые вы посещаете.
no_matches = Ничего не найдено.
favorites = Избранное
favorites_empty = Здесь появятся ваши закладки.
frequently_visited = Часто посещаемые
today = Сегодня
yesterday = Вчера
monday = Понедельник
tuesday = Вторник
wednesday = Среда
thursday = Четверг
friday = Пятница
saturday = Суббота
sunday = Воскресенье
clear_history_button = Очистить…
clear_history_prompt = Очистить историю за:
clear_last_hour = Последний час
clear_today = Сегодня
clear_two_days = Сегодня и вчера
clear_all_history = Всю историю
clear_history_message = Очистка удаляет посещённые страницы из истории.
delete = Удалить

## Settings
settings_search = Поиск
settings_browsing = Просмотр
settings_address_bar = Адресная строка
settings_privacy = Конфиденциальность
search_engine = Поисковая система
search_custom = Своя
search_custom_template = Адрес поиска
search_custom_placeholder = https://search.example.org/search?q=%s
search_custom_caption = Адрес страницы результатов, где %s стоит на месте запроса.
search_suggestions = Поисковые подсказки
search_suggestions_caption = Отправляет набираемое в адресной строке поисковой системе по мере ввода.
library_suggestions = Подсказки Velto
library_suggestions_caption = Предлагает страницы из истории и закладок по мере ввода.
settings_tabs = Вкладки
address_at_top = Адресная строка сверху
address_at_top_caption = На телефоне показывает адресную строку над страницей, а не под ней.
open_links_background = Открывать ссылки в фоне
close_tabs = Закрывать вкладки
close_tabs_manually = Вручную
close_tabs_day = Через день
close_tabs_week = Через неделю
close_tabs_month = Через месяц
home_page = Домашняя страница
home_page_placeholder = Начальная страница
restore_tabs = Открывать вкладки прошлого сеанса
show_frequent = Показывать часто посещаемые сайты
full_address = Показывать полный адрес
upgrade_https = Переходить на HTTPS
upgrade_https_caption = Загружает введённые адреса http:// безопасно, если сайт это позволяет.
page_zoom = Масштаб страницы
blocking = Реклама и трекеры
blocking_level = Блокировка
blocking_off = Выкл.
blocking_light = Лёгкая
blocking_strong = Сильная
blocking_aggressive = Агрессивная
blocking_caption = Лёгкая блокирует большинство трекеров и часть рекламы. Сильная блокирует больше трекеров и рекламы; некоторые сайты могут сломаться. Агрессивная блокирует почти все трекеры и рекламу; сайты будут ломаться.
blocking_update = Обновить списки сейчас
blocking_unavailable = Блокировка содержимого недоступна.
blocking_status_off = Блокировка выключена.
blocking_status_waiting = Загрузка списков фильтров…
blocking_status_ready =
    { $lists ->
        [one] Используется { $lists } список фильтров, он обновляется.
        [few] Используются { $lists } списка фильтров, они обновляются.
        [many] Используются { $lists } списков фильтров, они обновляются.
       *[other] Используются { $lists } списка фильтров, они обновляются.
    }
blocking_status_failed = Не удалось загрузить списки фильтров. Velto попробует ещё раз.
blocking_status_download_failed = Не удалось загрузить { $lists }: { $cause }. Velto попробует ещё раз в { $time }.
blocking_custom = Своя
blocking_filter_lists = Списки фильтров
blocking_lists_caption = Включение или выключение списка, как и смена параметра, делает блокировку своей. Восстановите набор, чтобы начать заново.
blocking_lists_general = Списки
blocking_lists_regional = Региональные списки
blocking_lists_added = Добавленные списки
blocking_purpose_privacy = Трекеры
blocking_purpose_ads = Реклама
blocking_purpose_cookies = Уведомления о cookie
blocking_purpose_annoyances = Раздражители
blocking_purpose_social = Виджеты соцсетей
blocking_purpose_regional = Региональная реклама
blocking_purpose_security = Вредоносное ПО и мошенничество
blocking_list_not_downloaded = Не загружен
blocking_list_failed = Ошибка загрузки
blocking_list_stale = Обновить не удалось; используется последняя копия
blocking_list_updated_now = Обновлён только что
blocking_list_updated_minutes =
    { $n ->
        [one] Обновлён { $n } минуту назад
        [few] Обновлён { $n } минуты назад
        [many] Обновлён { $n } минут назад
       *[other] Обновлён { $n } минуты назад
    }
blocking_list_updated_hours =
    { $n ->
        [one] Обновлён { $n } час назад
        [few] Обновлён { $n } часа назад
        [many] Обновлён { $n } часов назад
       *[other] Обновлён { $n } часа назад
    }
blocking_list_updated_days =
    { $n ->
        [one] Обновлён { $n } день назад
        [few] Обновлён { $n } дня назад
        [many] Обновлён { $n } дней назад
       *[other] Обновлён { $n } дня назад
    }
blocking_add_list = Добавить список
blocking_add_list_placeholder = https://lists.example.org/list.txt
blocking_add_list_caption = Подходят списки в формате Adblock Plus или hosts. Правила, которые запускают скрипты или переписывают страницы, учитываются, но не применяются.
blocking_add_checking = Проверка списка…
blocking_add_failed = Не удалось добавить этот список: { $error }
blocking_add_done =
    { $rules ->
        [one] Добавлен «{ $title }»: { $rules } правило.
        [few] Добавлен «{ $title }»: { $rules } правила.
        [many] Добавлен «{ $title }»: { $rules } правил.
       *[other] Добавлен «{ $title }»: { $rules } правила.
    }
blocking_add_unsupported =
    { $n ->
        [one] { $n } правило нельзя применить.
        [few] { $n } правила нельзя применить.
        [many] { $n } правил нельзя применить.
       *[other] { $n } правила нельзя применить.
    }
blocking_remove_list = Удалить
blocking_options = Параметры
blocking_document_blocking = Блокировать страницы заблокированных сайтов
blocking_document_blocking_caption = Ссылки на сайт из списка не открываются.
blocking_same_site = Блокировать собственные запросы сайта
blocking_same_site_caption = Блокирует рекламу, которую сайт показывает сам. Ловит больше, но ломается больше сайтов.
blocking_restore_preset = Восстановить набор
blocking_status_preparing = Подготовка списков фильтров…
blocking_status_kept = Не удалось загрузить { $lists }. Прежние списки остаются в работе.
blocking_reload_offer = Списки изменились. Обновите страницу, чтобы применить их.
blocking_reload_page = Обновить страницу
blocking_this_site = Блокировка на этом сайте
blocking_site_default = По умолчанию ({ $level })
blocked_count =
    { $n ->
        [one] Заблокирован { $n } элемент
        [few] Заблокировано { $n } элемента
        [many] Заблокировано { $n } элементов
       *[other] Заблокировано { $n } элемента
    }
blocking_filter_off = Блокировка выключена: не удалось загрузить фильтр запросов
clear_history = Очистить историю
clear_history_confirm = Очистить всю историю просмотра? Это нельзя отменить.
clear_website_data = Удалить данные сайтов
clear_website_data_caption = Удаляет cookie, кэши и сохранённые данные сайтов; вы выйдете из учётных записей на сайтах.
clear_website_data_confirm = Удалить все cookie и данные сайтов? Вы выйдете из учётных записей на сайтах.
clear_bookmarks = Удалить все закладки
clear_bookmarks_confirm = Удалить все закладки? Это нельзя отменить.

## Downloads, links to other applications, sign-in and error pages
downloads = Загрузки
download_confirm = Загрузить «{ $name }»?
download = Загрузить
search_downloads = Поиск в загрузках
downloads_empty = Здесь появятся загруженные файлы.
download_progress = { $received } из { $total }
download_failed = Ошибка
download_canceled = Отменено
clear_downloads = Очистить
remove_download = Убрать из списка
download_open_failed = Нет приложения, которое может открыть «{ $name }».
open_app_title = Открыть в другом приложении?
open_app_message = Эта ссылка откроется вне Velto: { $url }
open = Открыть
sign_in_title = Вход
sign_in_message = «{ $host }» запрашивает имя и пароль.
sign_in_failed = Это имя или пароль не приняты.
user_name = Имя пользователя
password = Пароль
sign_in = Войти
error_offline_title = Нет подключения к интернету
error_offline_message = Подключитесь к интернету и попробуйте снова.
error_host_title = Сайт не найден
error_host_message = Velto не может найти сервер «{ $host }».
error_timeout_title = Сайт слишком долго не отвечал
error_timeout_message = «{ $host }» не ответил вовремя.
error_connection_title = Не удаётся подключиться
error_connection_message = Velto не удалось подключиться к «{ $host }».
error_secure_title = Не удаётся установить защищённое соединение
error_secure_message = Velto не удалось установить защищённое соединение с «{ $host }».
error_certificate_title = Это соединение не защищено
error_certificate_message = У «{ $host }» сертификат безопасности, которому нельзя доверять. Возможно, кто-то выдаёт себя за этот сайт, чтобы украсть ваши данные.
error_crashed_title = Страница перестала работать
error_crashed_message = Из-за проблемы со страницей она закрылась.
error_memory_title = Страница использовала слишком много памяти
error_memory_message = Velto закрыл страницу, потому что она занимала слишком много памяти компьютера.
error_other_title = Не удаётся открыть страницу
error_other_message = Velto не удалось открыть страницу на «{ $host }».
try_again = Повторить
visit_anyway = Всё равно перейти на сайт
visit_anyway_title = Перейти на этот сайт?
visit_anyway_message = Ваше соединение с «{ $host }» не будет защищено.

## User agent setting
settings_websites = Сайты
user_agent = Агент пользователя
user_agent_caption = Кем Velto представляется сайтам. Страницы загружаются заново, когда это меняется.
user_agent_default = По умолчанию
user_agent_engine = Встроенное веб-представление
user_agent_custom = Свой агент пользователя

## Permission prompts
permission_camera = Velto использует камеру, когда её запрашивает посещаемый сайт, например для видеозвонка.
permission_microphone = Velto использует микрофон, когда его запрашивает посещаемый сайт, например для звонка.
permission_location_when_in_use = Velto сообщает ваше местоположение сайту, только если вы это разрешите, например для карты.
permission_motion = Velto передаёт данные о движении и ориентации сайту, который их запрашивает, например для игры.
permission_NSSpeechRecognitionUsageDescription = Velto использует распознавание речи, когда его запрашивает посещаемый сайт, например для голосового поиска.
home_page_not_address = Это не веб-адрес, поэтому показывается начальная страница.
user_agent_custom_refused = User agent не может содержать управляющие символы; отправляется стандартный.
blocking_add_not_https = адрес должен начинаться с https://
blocking_add_too_long = адрес слишком длинный
desktop_generic_name = Веб-браузер
desktop_comment = Просмотр веб-страниц
