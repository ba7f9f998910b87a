# العربية

## Application
app_title = Velto
about_tagline = متصفح ويب لا يعترض طريقك.

## Menus
menu_file = ملف
menu_edit = تحرير
menu_view = عرض
menu_history = السجل
menu_bookmarks = الإشارات المرجعية
menu_tabs = علامات التبويب

## Tabs
new_tab = علامة تبويب جديدة
new_private_tab = علامة تبويب خاصة جديدة
private_tab = علامة تبويب خاصة
close_tab = إغلاق علامة التبويب
close_other_tabs = إغلاق علامات التبويب الأخرى
duplicate_tab = تكرار علامة التبويب
reopen_closed_tab = إعادة فتح علامة التبويب المغلقة
recently_closed = المغلقة مؤخرًا
no_closed_tabs = لا توجد علامات تبويب مغلقة مؤخرًا
show_all_tabs = عرض كل علامات التبويب
next_tab = علامة التبويب التالية
previous_tab = علامة التبويب السابقة
tab_number = علامة التبويب { $n }
last_tab = آخر علامة تبويب
tab_count =
    { $n ->
        [zero] لا علامات تبويب
        [one] علامة تبويب واحدة
        [two] علامتا تبويب
        [few] { $n } علامات تبويب
        [many] { $n } علامة تبويب
       *[other] { $n } علامة تبويب
    }
open_in_new_tab = فتح في علامة تبويب جديدة
open_in_background_tab = فتح في علامة تبويب في الخلفية
open_location = فتح عنوان…
private_explainer = التصفح الخاص: الصفحات التي تزورها في علامة التبويب هذه لا تدخل سجلك، وتُنسى علامة التبويب عند إغلاقها.

## Navigation
back = رجوع
forward = تقدم
reload = إعادة تحميل الصفحة
stop_loading = إيقاف التحميل
home = الرئيسية
share = مشاركة
more = المزيد
done = تم
edit = تحرير
cancel = إلغاء
settings = الإعدادات

## Address field
address_placeholder = ابحث في { $engine } أو أدخل عنوانًا
secure_connection = اتصال آمن
clear_text = مسح
search_with = البحث في { $engine }
go_to_site = الانتقال إلى الموقع
switch_to_tab = الانتقال إلى علامة التبويب · { $site }
fill_in_search = وضعه في البحث

## Find in page and zoom
find_on_page = البحث في الصفحة…
find_placeholder = البحث في الصفحة
find_previous = التطابق السابق
find_next = التطابق التالي
find_none = غير موجود
find_count = { $current } من { $total }
text_size = حجم النص
desktop_site = موقع سطح المكتب
request_desktop_site = طلب موقع سطح المكتب
request_mobile_site = طلب موقع الجوال
hide_toolbar = إخفاء شريط الأدوات
actual_size_percent = الحجم الفعلي ({ $percent }٪)
page_menu = قائمة الصفحة
show_toolbar = إظهار شريط الأدوات
zoom_in = تكبير
zoom_out = تصغير
actual_size = الحجم الفعلي

## Bookmarks and history
show_library = الإشارات المرجعية والسجل
show_bookmarks = عرض الإشارات المرجعية
show_all_history = عرض السجل كاملًا
bookmarks = الإشارات المرجعية
history = السجل
add_bookmark = إضافة إشارة مرجعية
remove_bookmark = إزالة الإشارة المرجعية
copy_link = نسخ الرابط
delete_history_item = إزالة من السجل
search_bookmarks = البحث في الإشارات المرجعية
search_history = البحث في السجل
bookmarks_empty = أضف إشارة مرجعية إلى صفحة لتبقى هنا وفي صفحة البداية.
history_empty = تظهر هنا الصفحات التي تزورها.
no_matches = لا شيء يطابق بحثك.
favorites = المفضلة
favorites_empty = تظهر إشاراتك المرجعية هنا.
frequently_visited = الأكثر زيارة
today = اليوم
yesterday = أمس
monday = الاثنين
tuesday = الثلاثاء
wednesday = الأربعاء
thursday = الخميس
friday = الجمعة
saturday = السبت
sunday = الأحد
clear_history_button = مسح…
clear_history_prompt = مسح السجل من:
clear_last_hour = الساعة الأخيرة
clear_today = اليوم
clear_two_days = اليوم وأمس
clear_all_history = السجل كله
clear_history_message = يزيل المسح الصفحات التي زرتها من سجلك.
delete = حذف

## Settings
settings_search = البحث
settings_browsing = التصفح
settings_address_bar = شريط العنوان
settings_privacy = الخصوصية
search_engine = محرك البحث
search_custom = مخصص
search_custom_template = عنوان البحث
search_custom_placeholder = https://search.example.org/search?q=%s
search_custom_caption = عنوان صفحة النتائج، مع %s في موضع البحث.
search_suggestions = اقتراحات البحث
search_suggestions_caption = يرسل ما تكتبه في شريط العنوان إلى محرك البحث أثناء الكتابة.
library_suggestions = اقتراحات Velto
library_suggestions_caption = يقترح صفحات من سجلك وإشاراتك المرجعية أثناء الكتابة.
settings_tabs = علامات التبويب
address_at_top = شريط العنوان في الأعلى
address_at_top_caption = على الهاتف، يعرض شريط العنوان فوق الصفحة بدلًا من أسفلها.
open_links_background = فتح الروابط في الخلفية
close_tabs = إغلاق علامات التبويب
close_tabs_manually = يدويًا
close_tabs_day = بعد يوم
close_tabs_week = بعد أسبوع
close_tabs_month = بعد شهر
home_page = الصفحة الرئيسية
home_page_placeholder = صفحة البداية
restore_tabs = إعادة فتح علامات التبويب من المرة السابقة
show_frequent = عرض المواقع الأكثر زيارة
full_address = عرض عنوان الموقع كاملًا
upgrade_https = الترقية إلى HTTPS
upgrade_https_caption = يحمّل عناوين http:// المكتوبة بأمان عندما يسمح الموقع بذلك.
page_zoom = تكبير الصفحة
blocking = الإعلانات وأدوات التتبع
blocking_level = الحظر
blocking_off = إيقاف
blocking_light = خفيف
blocking_strong = قوي
blocking_aggressive = شديد
blocking_caption = الخفيف يحظر معظم أدوات التتبع وبعض الإعلانات. القوي يحظر مزيدًا من أدوات التتبع والإعلانات، وقد تتعطل بعض المواقع. الشديد يحظر كل أدوات التتبع والإعلانات تقريبًا، وستتعطل مواقع.
blocking_update = تحديث القوائم الآن
blocking_unavailable = حظر المحتوى غير متاح.
blocking_status_off = الحظر متوقف.
blocking_status_waiting = جارٍ تنزيل قوائم التصفية…
blocking_status_ready =
    { $lists ->
        [zero] لا توجد قوائم تصفية مستخدمة.
        [one] تُستخدم قائمة تصفية واحدة، وتبقى محدّثة.
        [two] تُستخدم قائمتا تصفية، وتبقيان محدّثتين.
        [few] تُستخدم { $lists } قوائم تصفية، وتبقى محدّثة.
        [many] تُستخدم { $lists } قائمة تصفية، وتبقى محدّثة.
       *[other] تُستخدم { $lists } قائمة تصفية، وتبقى محدّثة.
    }
blocking_status_failed = تعذّر تنزيل قوائم التصفية. سيحاول Velto مجددًا.
blocking_status_download_failed = تعذّر تنزيل { $lists }: { $cause }. سيحاول Velto مجددًا في { $time }.
blocking_custom = مخصص
blocking_filter_lists = قوائم التصفية
blocking_lists_caption = تشغيل قائمة أو إيقافها، أو تغيير خيار، يجعل الحظر مخصصًا. استعد إعدادًا مسبقًا للبدء من جديد.
blocking_lists_general = القوائم
blocking_lists_regional = القوائم الإقليمية
blocking_lists_added = القوائم المضافة
blocking_purpose_privacy = أدوات التتبع
blocking_purpose_ads = الإعلانات
blocking_purpose_cookies = إشعارات ملفات تعريف الارتباط
blocking_purpose_annoyances = المزعجات
blocking_purpose_social = أدوات اجتماعية
blocking_purpose_regional = إعلانات إقليمية
blocking_purpose_security = البرامج الضارة والاحتيال
blocking_list_not_downloaded = لم تُنزّل
blocking_list_failed = فشل التنزيل
blocking_list_stale = فشل التحديث؛ تُستخدم آخر نسخة
blocking_list_updated_now = حُدّثت الآن
blocking_list_updated_minutes =
    { $n ->
        [zero] حُدّثت قبل { $n } دقيقة
        [one] حُدّثت قبل دقيقة
        [two] حُدّثت قبل دقيقتين
        [few] حُدّثت قبل { $n } دقائق
        [many] حُدّثت قبل { $n } دقيقة
       *[other] حُدّثت قبل { $n } دقيقة
    }
blocking_list_updated_hours =
    { $n ->
        [zero] حُدّثت قبل { $n } ساعة
        [one] حُدّثت قبل ساعة
        [two] حُدّثت قبل ساعتين
        [few] حُدّثت قبل { $n } ساعات
        [many] حُدّثت قبل { $n } ساعة
       *[other] حُدّثت قبل { $n } ساعة
    }
blocking_list_updated_days =
    { $n ->
        [zero] حُدّثت قبل { $n } يوم
        [one] حُدّثت قبل يوم
        [two] حُدّثت قبل يومين
        [few] حُدّثت قبل { $n } أيام
        [many] حُدّثت قبل { $n } يومًا
       *[other] حُدّثت قبل { $n } يوم
    }
blocking_add_list = إضافة قائمة
blocking_add_list_placeholder = https://lists.example.org/list.txt
blocking_add_list_caption = تعمل القوائم بتنسيق Adblock Plus أو hosts. القواعد التي تشغّل نصوصًا برمجية أو تعيد كتابة الصفحات تُحسب ولا تُطبّق.
blocking_add_checking = جارٍ فحص القائمة…
blocking_add_failed = تعذّرت إضافة هذه القائمة: { $error }
blocking_add_done =
    { $rules ->
        [zero] أُضيفت «{ $title }»: { $rules } قاعدة.
        [one] أُضيفت «{ $title }»: قاعدة واحدة.
        [two] أُضيفت «{ $title }»: قاعدتان.
        [few] أُضيفت «{ $title }»: { $rules } قواعد.
        [many] أُضيفت «{ $title }»: { $rules } قاعدة.
       *[other] أُضيفت «{ $title }»: { $rules } قاعدة.
    }
blocking_add_unsupported =
    { $n ->
        [zero] لا توجد قواعد يتعذّر تطبيقها.
        [one] تعذّر تطبيق قاعدة واحدة.
        [two] تعذّر تطبيق قاعدتين.
        [few] تعذّر تطبيق { $n } قواعد.
        [many] تعذّر تطبيق { $n } قاعدة.
       *[other] تعذّر تطبيق { $n } قاعدة.
    }
blocking_remove_list = إزالة
blocking_options = خيارات
blocking_document_blocking = حظر صفحات المواقع المحظورة
blocking_document_blocking_caption = لا تُفتح الروابط إلى موقع مدرج في قائمة.
blocking_same_site = حظر طلبات الموقع نفسه
blocking_same_site_caption = يحظر الإعلانات التي يقدّمها الموقع بنفسه. يلتقط أكثر، لكن تتعطل مواقع أكثر.
blocking_restore_preset = استعادة الإعداد المسبق
blocking_status_preparing = جارٍ تجهيز قوائم التصفية…
blocking_status_kept = تعذّر تنزيل { $lists }. تبقى القوائم السابقة قيد الاستخدام.
blocking_reload_offer = تغيّرت القوائم. أعد تحميل الصفحة لاستخدامها.
blocking_reload_page = إعادة تحميل الصفحة
blocking_this_site = الحظر على هذا الموقع
blocking_site_default = استخدام الافتراضي ({ $level })
blocked_count =
    { $n ->
        [zero] لم يُحظر أي عنصر
        [one] حُظر عنصر واحد
        [two] حُظر عنصران
        [few] حُظرت { $n } عناصر
        [many] حُظر { $n } عنصرًا
       *[other] حُظر { $n } عنصر
    }
blocking_filter_off = الحظر متوقف: تعذّر تحميل مرشّح الطلبات
clear_history = مسح السجل
clear_history_confirm = مسح سجل التصفح كله؟ لا يمكن التراجع عن ذلك.
clear_website_data = مسح بيانات المواقع
clear_website_data_caption = يزيل ملفات تعريف الارتباط والذاكرة المؤقتة وبيانات المواقع المحفوظة، فتخرج من حساباتك على المواقع.
clear_website_data_confirm = إزالة كل ملفات تعريف الارتباط وبيانات المواقع؟ ستخرج من حساباتك على المواقع.
clear_bookmarks = حذف كل الإشارات المرجعية
clear_bookmarks_confirm = حذف كل إشارة مرجعية؟ لا يمكن التراجع عن ذلك.

## Downloads, links to other applications, sign-in and error pages
downloads = التنزيلات
download_confirm = تنزيل «{ $name }»؟
download = تنزيل
search_downloads = البحث في التنزيلات
downloads_empty = تظهر هنا الملفات التي تنزّلها.
download_progress = { $received } من { $total }
download_failed = فشل
download_canceled = أُلغي
clear_downloads = مسح
remove_download = إزالة من القائمة
download_open_failed = لا يوجد تطبيق يمكنه فتح «{ $name }».
open_app_title = الفتح في تطبيق آخر؟
open_app_message = يُفتح هذا الرابط خارج Velto: { $url }
open = فتح
sign_in_title = تسجيل الدخول
sign_in_message = يطلب «{ $host }» اسمًا وكلمة مرور.
sign_in_failed = لم يُقبل هذا الاسم أو كلمة المرور.
user_name = اسم المستخدم
password = كلمة المرور
sign_in = تسجيل الدخول
error_offline_title = أنت غير متصل
error_offline_message = اتصل بالإنترنت، ثم حاول مجددًا.
error_host_title = الموقع غير موجود
error_host_message = لا يجد Velto الخادم «{ $host }».
error_timeout_title = استغرق الموقع وقتًا طويلًا للرد
error_timeout_message = لم يرد «{ $host }» في الوقت المحدد.
error_connection_title = يتعذّر الاتصال
error_connection_message = تعذّر على Velto الاتصال بـ«{ $host }».
error_secure_title = يتعذّر الاتصال بأمان
error_secure_message = تعذّر على Velto إنشاء اتصال آمن بـ«{ $host }».
error_certificate_title = هذا الاتصال ليس خاصًا
error_certificate_message = لدى «{ $host }» شهادة أمان غير موثوقة. ربما ينتحل أحدهم صفة الموقع لسرقة معلوماتك.
error_crashed_title = توقفت هذه الصفحة عن العمل
error_crashed_message = أدت مشكلة في الصفحة إلى إغلاقها.
error_memory_title = استخدمت هذه الصفحة ذاكرة أكثر من اللازم
error_memory_message = أغلق Velto الصفحة لأنها كانت تستخدم قدرًا كبيرًا جدًا من ذاكرة جهازك.
error_other_title = يتعذّر فتح هذه الصفحة
error_other_message = تعذّر على Velto فتح الصفحة على «{ $host }».
try_again = إعادة المحاولة
visit_anyway = زيارة الموقع على أي حال
visit_anyway_title = زيارة هذا الموقع؟
visit_anyway_message = لن يكون اتصالك بـ«{ $host }» خاصًا.

## User agent setting
settings_websites = المواقع
user_agent = وكيل المستخدم
user_agent_caption = ما يخبر به Velto المواقع عن نفسه. تُعاد تحميل الصفحات عند تغييره.
user_agent_default = افتراضي
user_agent_engine = عرض ويب مضمّن
user_agent_custom = وكيل مستخدم مخصص

## Permission prompts
permission_camera = يستخدم Velto الكاميرا عندما يطلبها موقع تزوره، مثلًا لمكالمة فيديو.
permission_microphone = يستخدم Velto الميكروفون عندما يطلبه موقع تزوره، مثلًا لمكالمة.
permission_location_when_in_use = لا يشارك Velto موقعك مع موقع ويب إلا عندما تسمح بذلك، مثلًا لخريطة.
permission_motion = يمرّر Velto بيانات الحركة والاتجاه إلى موقع يطلبها، مثلًا للعبة.
permission_NSSpeechRecognitionUsageDescription = يستخدم Velto التعرّف على الكلام عندما يطلبه موقع تزوره، مثلًا للبحث الصوتي.
home_page_not_address = هذا ليس عنوان ويب، لذا تظهر صفحة البداية.
user_agent_custom_refused = لا يمكن أن يحتوي وكيل المستخدم على أحرف تحكم؛ يُرسل الوكيل الافتراضي.
blocking_add_not_https = يجب أن يبدأ العنوان بـ https://
blocking_add_too_long = العنوان طويل جدًا
desktop_generic_name = متصفح ويب
desktop_comment = تصفح الويب
