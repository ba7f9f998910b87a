# हिन्दी

## Application
app_title = Velto
about_tagline = एक वेब ब्राउज़र जो रास्ते में नहीं आता।

## Menus
menu_file = फ़ाइल
menu_edit = संपादन
menu_view = दृश्य
menu_history = इतिहास
menu_bookmarks = बुकमार्क
menu_tabs = टैब

## Tabs
new_tab = नया टैब
new_private_tab = नया निजी टैब
private_tab = निजी टैब
close_tab = टैब बंद करें
close_other_tabs = दूसरे टैब बंद करें
duplicate_tab = टैब की प्रति बनाएँ
reopen_closed_tab = बंद टैब फिर से खोलें
recently_closed = हाल ही में बंद
no_closed_tabs = हाल ही में बंद कोई टैब नहीं
show_all_tabs = सभी टैब दिखाएँ
next_tab = अगला टैब
previous_tab = पिछला टैब
tab_number = टैब { $n }
last_tab = आख़िरी टैब
tab_count =
    { $n ->
        [one] { $n } टैब
       *[other] { $n } टैब
    }
open_in_new_tab = नए टैब में खोलें
open_in_background_tab = पृष्ठभूमि टैब में खोलें
open_location = स्थान खोलें…
private_explainer = निजी ब्राउज़िंग: इस टैब में देखे गए पेज आपके इतिहास में नहीं आते, और टैब बंद करने पर वह भुला दिया जाता है।

## Navigation
back = पीछे
forward = आगे
reload = पेज फिर से लोड करें
stop_loading = लोड करना रोकें
home = होम
share = साझा करें
more = और
done = हो गया
edit = संपादित करें
cancel = रद्द करें
settings = सेटिंग्स

## Address field
address_placeholder = { $engine } में खोजें या पता डालें
secure_connection = सुरक्षित कनेक्शन
clear_text = साफ़ करें
search_with = { $engine } में खोजें
go_to_site = साइट पर जाएँ
switch_to_tab = टैब पर जाएँ · { $site }
fill_in_search = खोज में भरें

## Find in page and zoom
find_on_page = पेज पर खोजें…
find_placeholder = पेज पर खोजें
find_previous = पिछला मिलान
find_next = अगला मिलान
find_none = नहीं मिला
find_count = { $total } में से { $current }
text_size = टेक्स्ट का आकार
desktop_site = डेस्कटॉप साइट
request_desktop_site = डेस्कटॉप वेबसाइट माँगें
request_mobile_site = मोबाइल वेबसाइट माँगें
hide_toolbar = टूलबार छिपाएँ
actual_size_percent = वास्तविक आकार ({ $percent }%)
page_menu = पेज मेनू
show_toolbar = टूलबार दिखाएँ
zoom_in = बड़ा करें
zoom_out = छोटा करें
actual_size = वास्तविक आकार

## Bookmarks and history
show_library = बुकमार्क और इतिहास
show_bookmarks = बुकमार्क दिखाएँ
show_all_history = पूरा इतिहास दिखाएँ
bookmarks = बुकमार्क
history = इतिहास
add_bookmark = बुकमार्क जोड़ें
remove_bookmark = बुकमार्क हटाएँ
copy_link = लिंक कॉपी करें
delete_history_item = इतिहास से हटाएँ
search_bookmarks = बुकमार्क खोजें
search_history = इतिहास खोजें
bookmarks_empty = किसी पेज को यहाँ और शुरुआती पेज पर रखने के लिए उसे बुकमार्क करें।
history_empty = आपके देखे गए पेज यहाँ दिखते हैं।
no_matches = आपकी खोज से कुछ मेल नहीं खाता।
favorites = पसंदीदा
favorites_empty = आपके बुकमार्क यहाँ दिखते हैं।
frequently_visited = अक्सर देखी गई
today = आज
yesterday = कल
monday = सोमवार
tuesday = मंगलवार
wednesday = बुधवार
thursday = गुरुवार
friday = शुक्रवार
saturday = शनिवार
sunday = रविवार
clear_history_button = साफ़ करें…
clear_history_prompt = इतिहास साफ़ करें:
clear_last_hour = पिछला एक घंटा
clear_today = आज
clear_two_days = आज और कल
clear_all_history = पूरा इतिहास
clear_history_message = साफ़ करने से आपके देखे गए पेज इतिहास से हट जाते हैं।
delete = मिटाएँ

## Settings
settings_search = खोज
settings_browsing = ब्राउज़िंग
settings_address_bar = पता बार
settings_privacy = गोपनीयता
search_engine = सर्च इंजन
search_custom = कस्टम
search_custom_template = खोज का पता
search_custom_placeholder = https://search.example.org/search?q=%s
search_custom_caption = नतीजों वाले पेज का पता, जिसमें खोज की जगह %s हो।
search_suggestions = खोज सुझाव
search_suggestions_caption = पता बार में आप जो लिखते हैं, उसे लिखते समय ही सर्च इंजन को भेजता है।
library_suggestions = Velto के सुझाव
library_suggestions_caption = लिखते समय आपके इतिहास और बुकमार्क से पेज सुझाता है।
settings_tabs = टैब
address_at_top = पता बार ऊपर
address_at_top_caption = फ़ोन पर पता बार को पेज के नीचे के बजाय ऊपर दिखाता है।
open_links_background = लिंक पृष्ठभूमि में खोलें
close_tabs = टैब बंद करें
close_tabs_manually = ख़ुद
close_tabs_day = एक दिन बाद
close_tabs_week = एक हफ़्ते बाद
close_tabs_month = एक महीने बाद
home_page = होम पेज
home_page_placeholder = शुरुआती पेज
restore_tabs = पिछली बार के टैब फिर से खोलें
show_frequent = अक्सर देखी गई साइटें दिखाएँ
full_address = वेबसाइट का पूरा पता दिखाएँ
upgrade_https = HTTPS पर ले जाएँ
upgrade_https_caption = साइट अनुमति दे तो लिखे गए http:// पतों को सुरक्षित रूप से लोड करता है।
page_zoom = पेज ज़ूम
blocking = विज्ञापन और ट्रैकर
blocking_level = ब्लॉकिंग
blocking_off = बंद
blocking_light = हल्का
blocking_strong = मज़बूत
blocking_aggressive = आक्रामक
blocking_caption = हल्का ज़्यादातर ट्रैकर और कुछ विज्ञापन रोकता है। मज़बूत और ज़्यादा ट्रैकर और विज्ञापन रोकता है; कुछ साइटें बिगड़ सकती हैं। आक्रामक लगभग सभी ट्रैकर और विज्ञापन रोकता है; साइटें बिगड़ेंगी।
blocking_update = सूचियाँ अभी अपडेट करें
blocking_unavailable = कंटेंट ब्लॉकिंग उपलब्ध नहीं है।
blocking_status_off = ब्लॉकिंग बंद है।
blocking_status_waiting = फ़िल्टर सूचियाँ डाउनलोड हो रही हैं…
blocking_status_ready =
    { $lists ->
        [one] { $lists } फ़िल्टर सूची उपयोग में, अद्यतन रखी जाती है।
       *[other] { $lists } फ़िल्टर सूचियाँ उपयोग में, अद्यतन रखी जाती हैं।
    }
blocking_status_failed = फ़िल्टर सूचियाँ डाउनलोड नहीं हो सकीं। Velto फिर कोशिश करेगा।
blocking_status_download_failed = { $lists } डाउनलोड नहीं हो सकीं: { $cause }। Velto { $time } पर फिर कोशिश करेगा।
blocking_custom = कस्टम
blocking_filter_lists = फ़िल्टर सूचियाँ
blocking_lists_caption = कोई सूची चालू या बंद करने, या कोई विकल्प बदलने से ब्लॉकिंग कस्टम हो जाती है। फिर से शुरू करने के लिए प्रीसेट बहाल करें।
blocking_lists_general = सूचियाँ
blocking_lists_regional = क्षेत्रीय सूचियाँ
blocking_lists_added = जोड़ी गई सूचियाँ
blocking_purpose_privacy = ट्रैकर
blocking_purpose_ads = विज्ञापन
blocking_purpose_cookies = कुकी सूचनाएँ
blocking_purpose_annoyances = परेशान करने वाली चीज़ें
blocking_purpose_social = सोशल विजेट
blocking_purpose_regional = क्षेत्रीय विज्ञापन
blocking_purpose_security = मैलवेयर और धोखाधड़ी
blocking_list_not_downloaded = डाउनलोड नहीं हुई
blocking_list_failed = डाउनलोड विफल
blocking_list_stale = अपडेट विफल; पिछली प्रति उपयोग में
blocking_list_updated_now = अभी अपडेट हुई
blocking_list_updated_minutes =
    { $n ->
        [one] { $n } मिनट पहले अपडेट हुई
       *[other] { $n } मिनट पहले अपडेट हुई
    }
blocking_list_updated_hours =
    { $n ->
        [one] { $n } घंटा पहले अपडेट हुई
       *[other] { $n } घंटे पहले अपडेट हुई
    }
blocking_list_updated_days =
    { $n ->
        [one] { $n } दिन पहले अपडेट हुई
       *[other] { $n } दिन पहले अपडेट हुई
    }
blocking_add_list = सूची जोड़ें
blocking_add_list_placeholder = https://lists.example.org/list.txt
blocking_add_list_caption = Adblock Plus या hosts प्रारूप की सूचियाँ चलती हैं। स्क्रिप्ट चलाने या पेज बदलने वाले नियम गिने जाते हैं पर लागू नहीं होते।
blocking_add_checking = सूची जाँची जा रही है…
blocking_add_failed = यह सूची नहीं जोड़ी जा सकी: { $error }
blocking_add_done =
    { $rules ->
        [one] “{ $title }” जोड़ी गई: { $rules } नियम।
       *[other] “{ $title }” जोड़ी गई: { $rules } नियम।
    }
blocking_add_unsupported =
    { $n ->
        [one] { $n } नियम लागू नहीं हो सकता।
       *[other] { $n } नियम लागू नहीं हो सकते।
    }
blocking_remove_list = हटाएँ
blocking_options = विकल्प
blocking_document_blocking = ब्लॉक की गई साइटों के पेज रोकें
blocking_document_blocking_caption = सूची वाली साइट के लिंक नहीं खुलते।
blocking_same_site = साइट के अपने अनुरोध रोकें
blocking_same_site_caption = साइट के ख़ुद दिखाए विज्ञापन रोकता है। ज़्यादा पकड़ता है, पर ज़्यादा साइटें बिगड़ती हैं।
blocking_restore_preset = प्रीसेट बहाल करें
blocking_status_preparing = फ़िल्टर सूचियाँ तैयार हो रही हैं…
blocking_status_kept = { $lists } डाउनलोड नहीं हो सकी। पिछली सूचियाँ उपयोग में रहेंगी।
blocking_reload_offer = सूचियाँ बदल गई हैं। उन्हें उपयोग करने के लिए पेज फिर से लोड करें।
blocking_reload_page = पेज फिर से लोड करें
blocking_this_site = इस साइट पर ब्लॉकिंग
blocking_site_default = डिफ़ॉल्ट उपयोग करें ({ $level })
blocked_count =
    { $n ->
        [one] { $n } आइटम रोका गया
       *[other] { $n } आइटम रोके गए
    }
blocking_filter_off = ब्लॉकिंग बंद है: अनुरोध फ़िल्टर लोड नहीं हो सका
clear_history = इतिहास साफ़ करें
clear_history_confirm = पूरा ब्राउज़िंग इतिहास साफ़ करें? इसे वापस नहीं किया जा सकता।
clear_website_data = वेबसाइट डेटा साफ़ करें
clear_website_data_caption = कुकी, कैश और सहेजा गया साइट डेटा हटाता है, जिससे आप वेबसाइटों से साइन आउट हो जाते हैं।
clear_website_data_confirm = सभी कुकी और वेबसाइट डेटा हटाएँ? आप वेबसाइटों से साइन आउट हो जाएँगे।
clear_bookmarks = सभी बुकमार्क मिटाएँ
clear_bookmarks_confirm = हर बुकमार्क मिटाएँ? इसे वापस नहीं किया जा सकता।

## Downloads, links to other applications, sign-in and error pages
downloads = डाउनलोड
download_confirm = “{ $name }” डाउनलोड करें?
download = डाउनलोड करें
search_downloads = डाउनलोड खोजें
downloads_empty = आपकी डाउनलोड की गई फ़ाइलें यहाँ दिखती हैं।
download_progress = { $total } में से { $received }
download_failed = विफल
download_canceled = रद्द
clear_downloads = साफ़ करें
remove_download = सूची से हटाएँ
download_open_failed = कोई भी ऐप “{ $name }” नहीं खोल सकता।
open_app_title = दूसरे ऐप में खोलें?
open_app_message = यह लिंक Velto के बाहर खुलता है: { $url }
open = खोलें
sign_in_title = साइन इन
sign_in_message = “{ $host }” नाम और पासवर्ड माँग रहा है।
sign_in_failed = वह नाम या पासवर्ड स्वीकार नहीं हुआ।
user_name = उपयोगकर्ता नाम
password = पासवर्ड
sign_in = साइन इन करें
error_offline_title = आप ऑफ़लाइन हैं
error_offline_message = इंटरनेट से जुड़ें, फिर दोबारा कोशिश करें।
error_host_title = साइट नहीं मिली
error_host_message = Velto को सर्वर “{ $host }” नहीं मिला।
error_timeout_title = साइट ने जवाब देने में बहुत देर लगाई
error_timeout_message = “{ $host }” ने समय पर जवाब नहीं दिया।
error_connection_title = कनेक्ट नहीं हो सका
error_connection_message = Velto “{ $host }” से कनेक्ट नहीं हो सका।
error_secure_title = सुरक्षित रूप से कनेक्ट नहीं हो सका
error_secure_message = Velto “{ $host }” से सुरक्षित कनेक्शन नहीं बना सका।
error_certificate_title = यह कनेक्शन निजी नहीं है
error_certificate_message = “{ $host }” का सुरक्षा प्रमाणपत्र भरोसेमंद नहीं है। हो सकता है कोई आपकी जानकारी चुराने के लिए इस साइट का रूप धर रहा हो।
error_crashed_title = इस पेज ने काम करना बंद कर दिया
error_crashed_message = पेज की किसी समस्या के कारण वह बंद हो गया।
error_memory_title = यह पेज बहुत ज़्यादा मेमोरी ले रहा था
error_memory_message = Velto ने पेज बंद कर दिया, क्योंकि वह आपके कंप्यूटर की बहुत ज़्यादा मेमोरी ले रहा था।
error_other_title = यह पेज खोला नहीं जा सकता
error_other_message = Velto “{ $host }” का पेज नहीं खोल सका।
try_again = फिर कोशिश करें
visit_anyway = फिर भी वेबसाइट पर जाएँ
visit_anyway_title = इस वेबसाइट पर जाएँ?
visit_anyway_message = “{ $host }” से आपका कनेक्शन निजी नहीं होगा।

## User agent setting
settings_websites = वेबसाइटें
user_agent = यूज़र एजेंट
user_agent_caption = Velto वेबसाइटों को अपने बारे में क्या बताता है। इसके बदलने पर पेज फिर से लोड होते हैं।
user_agent_default = डिफ़ॉल्ट
user_agent_engine = एम्बेडेड वेब व्यू
user_agent_custom = कस्टम यूज़र एजेंट

## Permission prompts
permission_camera = जब आपकी देखी वेबसाइट माँगे, जैसे वीडियो कॉल के लिए, तब Velto कैमरा उपयोग करता है।
permission_microphone = जब आपकी देखी वेबसाइट माँगे, जैसे कॉल के लिए, तब Velto माइक्रोफ़ोन उपयोग करता है।
permission_location_when_in_use = Velto आपकी अनुमति होने पर ही, जैसे नक्शे के लिए, आपका स्थान वेबसाइट से साझा करता है।
permission_motion = जब वेबसाइट माँगे, जैसे किसी गेम के लिए, तब Velto गति और दिशा का डेटा देता है।
permission_NSSpeechRecognitionUsageDescription = जब आपकी देखी वेबसाइट माँगे, जैसे आवाज़ से खोज के लिए, तब Velto वाक् पहचान उपयोग करता है।
home_page_not_address = यह वेब पता नहीं है, इसलिए प्रारंभ पृष्ठ दिखता है।
user_agent_custom_refused = यूज़र एजेंट में नियंत्रण वर्ण नहीं हो सकते; डिफ़ॉल्ट भेजा जाता है।
blocking_add_not_https = पता https:// से शुरू होना चाहिए
blocking_add_too_long = पता बहुत लंबा है
desktop_generic_name = वेब ब्राउज़र
desktop_comment = वेब ब्राउज़ करें
