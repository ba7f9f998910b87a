# Português (Brasil)

## Application
app_title = Velto
about_tagline = Um navegador que não atrapalha.

## Menus
menu_file = Arquivo
menu_edit = Editar
menu_view = Visualizar
menu_history = Histórico
menu_bookmarks = Favoritos
menu_tabs = Abas

## Tabs
new_tab = Nova aba
new_private_tab = Nova aba privada
private_tab = Aba privada
close_tab = Fechar aba
close_other_tabs = Fechar outras abas
duplicate_tab = Duplicar aba
reopen_closed_tab = Reabrir aba fechada
recently_closed = Fechadas recentemente
no_closed_tabs = Nenhuma aba fechada recentemente
show_all_tabs = Mostrar todas as abas
next_tab = Próxima aba
previous_tab = Aba anterior
tab_number = Aba { $n }
last_tab = Última aba
tab_count =
    { $n ->
        [one] { $n } aba
       *[other] { $n } abas
    }
open_in_new_tab = Abrir em nova aba
open_in_background_tab = Abrir em segundo plano
open_location = Abrir endereço…
private_explainer = Navegação privada: as páginas que você visita nesta aba ficam fora do histórico, e a aba é esquecida quando você a fecha.

## Navigation
back = Voltar
forward = Avançar
reload = Recarregar página
stop_loading = Parar carregamento
home = Início
share = Compartilhar
more = Mais
done = OK
edit = Editar
cancel = Cancelar
settings = Ajustes

## Address field
address_placeholder = Pesquise no { $engine } ou digite um endereço
secure_connection = Conexão segura
clear_text = Limpar
search_with = Pesquisar no { $engine }
go_to_site = Ir para o site
switch_to_tab = Ir para a aba · { $site }
fill_in_search = Completar pesquisa

## Find in page and zoom
find_on_page = Buscar na página…
find_placeholder = Buscar na página
find_previous = Resultado anterior
find_next = Próximo resultado
find_none = Não encontrado
find_count = { $current } de { $total }
text_size = Tamanho do texto
desktop_site = Site para computador
request_desktop_site = Solicitar site para computador
request_mobile_site = Solicitar site para celular
hide_toolbar = Ocultar barra de ferramentas
actual_size_percent = Tamanho real ({ $percent }%)
page_menu = Menu da página
show_toolbar = Mostrar barra de ferramentas
zoom_in = Ampliar
zoom_out = Reduzir
actual_size = Tamanho real

## Bookmarks and history
show_library = Favoritos e histórico
show_bookmarks = Mostrar favoritos
show_all_history = Mostrar todo o histórico
bookmarks = Favoritos
history = Histórico
add_bookmark = Adicionar favorito
remove_bookmark = Remover favorito
copy_link = Copiar link
delete_history_item = Remover do histórico
search_bookmarks = Buscar nos favoritos
search_history = Buscar no histórico
bookmarks_empty = Adicione um favorito para manter uma página aqui e na página inicial.
history_empty = As páginas que você visita aparecem aqui.
no_matches = Nada corresponde à sua busca.
favorites = Preferidos
favorites_empty = Seus favoritos aparecem aqui.
frequently_visited = Visitados com frequência
today = Hoje
yesterday = Ontem
monday = Segunda-feira
tuesday = Terça-feira
wednesday = Quarta-feira
thursday = Quinta-feira
friday = Sexta-feira
saturday = Sábado
sunday = Domingo
clear_history_button = Limpar…
clear_history_prompt = Limpar o histórico de:
clear_last_hour = A última hora
clear_today = Hoje
clear_two_days = Hoje e ontem
clear_all_history = Todo o histórico
clear_history_message = Limpar remove do histórico as páginas que você visitou.
delete = Apagar

## Settings
settings_search = Pesquisa
settings_browsing = Navegação
settings_address_bar = Barra de endereços
settings_privacy = Privacidade
search_engine = Buscador
search_custom = Personalizado
search_custom_template = Endereço de pesquisa
search_custom_placeholder = https://search.example.org/search?q=%s
search_custom_caption = O endereço da página de resultados, com %s onde entra a pesquisa.
search_suggestions = Sugestões de pesquisa
search_suggestions_caption = Envia ao buscador o que você digita na barra de endereços enquanto digita.
library_suggestions = Sugestões do Velto
library_suggestions_caption = Oferece páginas do histórico e dos favoritos enquanto você digita.
settings_tabs = Abas
address_at_top = Barra de endereços no topo
address_at_top_caption = Em um celular, mostra a barra de endereços acima da página em vez de abaixo.
open_links_background = Abrir links em segundo plano
close_tabs = Fechar abas
close_tabs_manually = Manualmente
close_tabs_day = Após um dia
close_tabs_week = Após uma semana
close_tabs_month = Após um mês
home_page = Página inicial
home_page_placeholder = Página de início
restore_tabs = Reabrir as abas da última vez
show_frequent = Mostrar sites visitados com frequência
full_address = Mostrar o endereço completo
upgrade_https = Mudar para HTTPS
upgrade_https_caption = Carrega com segurança endereços http:// digitados quando o site permite.
page_zoom = Zoom da página
blocking = Anúncios e rastreadores
blocking_level = Bloqueio
blocking_off = Desativado
blocking_light = Leve
blocking_strong = Forte
blocking_aggressive = Agressivo
blocking_caption = Leve bloqueia a maioria dos rastreadores e alguns anúncios. Forte bloqueia mais rastreadores e anúncios; alguns sites podem falhar. Agressivo bloqueia quase todos os rastreadores e anúncios; sites vão falhar.
blocking_update = Atualizar listas agora
blocking_unavailable = O bloqueio de conteúdo não está disponível.
blocking_status_off = O bloqueio está desativado.
blocking_status_waiting = Baixando listas de filtros…
blocking_status_ready =
    { $lists ->
        [one] Usando { $lists } lista de filtros, sempre atualizada.
       *[other] Usando { $lists } listas de filtros, sempre atualizadas.
    }
blocking_status_failed = Não foi possível baixar as listas de filtros. O Velto vai tentar de novo.
blocking_status_download_failed = Não foi possível baixar { $lists }: { $cause }. O Velto vai tentar de novo às { $time }.
blocking_custom = Personalizado
blocking_filter_lists = Listas de filtros
blocking_lists_caption = Ligar ou desligar uma lista, ou mudar uma opção, torna o bloqueio personalizado. Restaure uma predefinição para recomeçar.
blocking_lists_general = Listas
blocking_lists_regional = Listas regionais
blocking_lists_added = Listas adicionadas
blocking_purpose_privacy = Rastreadores
blocking_purpose_ads = Anúncios
blocking_purpose_cookies = Avisos de cookies
blocking_purpose_annoyances = Incômodos
blocking_purpose_social = Widgets sociais
blocking_purpose_regional = Anúncios regionais
blocking_purpose_security = Malware e golpes
blocking_list_not_downloaded = Não baixada
blocking_list_failed = Falha ao baixar
blocking_list_stale = A atualização falhou; usando a última cópia
blocking_list_updated_now = Atualizada agora
blocking_list_updated_minutes =
    { $n ->
        [one] Atualizada há { $n } minuto
       *[other] Atualizada há { $n } minutos
    }
blocking_list_updated_hours =
    { $n ->
        [one] Atualizada há { $n } hora
       *[other] Atualizada há { $n } horas
    }
blocking_list_updated_days =
    { $n ->
        [one] Atualizada há { $n } dia
       *[other] Atualizada há { $n } dias
    }
blocking_add_list = Adicionar lista
blocking_add_list_placeholder = https://lists.example.org/list.txt
blocking_add_list_caption = Listas no formato Adblock Plus ou hosts funcionam. Regras que executam scripts ou reescrevem páginas são contadas, mas não aplicadas.
blocking_add_checking = Verificando a lista…
blocking_add_failed = Não foi possível adicionar esta lista: { $error }
blocking_add_done =
    { $rules ->
        [one] “{ $title }” adicionada: { $rules } regra.
       *[other] “{ $title }” adicionada: { $rules } regras.
    }
blocking_add_unsupported =
    { $n ->
        [one] { $n } regra não pode ser aplicada.
       *[other] { $n } regras não podem ser aplicadas.
    }
blocking_remove_list = Remover
blocking_options = Opções
blocking_document_blocking = Bloquear páginas de sites bloqueados
blocking_document_blocking_caption = Links para um site de uma lista não abrem.
blocking_same_site = Bloquear as solicitações do próprio site
blocking_same_site_caption = Bloqueia anúncios servidos pelo próprio site. Pega mais, mas mais sites falham.
blocking_restore_preset = Restaurar predefinição
blocking_status_preparing = Preparando listas de filtros…
blocking_status_kept = Não foi possível baixar { $lists }. As listas anteriores continuam em uso.
blocking_reload_offer = As listas mudaram. Recarregue a página para usá-las.
blocking_reload_page = Recarregar página
blocking_this_site = Bloqueio neste site
blocking_site_default = Usar padrão ({ $level })
blocked_count =
    { $n ->
        [one] { $n } item bloqueado
       *[other] { $n } itens bloqueados
    }
blocking_filter_off = O bloqueio está desativado: não foi possível carregar o filtro de solicitações
clear_history = Limpar histórico
clear_history_confirm = Limpar todo o histórico de navegação? Isso não pode ser desfeito.
clear_website_data = Limpar dados de sites
clear_website_data_caption = Remove cookies, caches e dados salvos de sites, desconectando você dos sites.
clear_website_data_confirm = Remover todos os cookies e dados de sites? Você será desconectado dos sites.
clear_bookmarks = Apagar todos os favoritos
clear_bookmarks_confirm = Apagar todos os favoritos? Isso não pode ser desfeito.

## Downloads, links to other applications, sign-in and error pages
downloads = Downloads
download_confirm = Baixar “{ $name }”?
download = Baixar
search_downloads = Buscar nos downloads
downloads_empty = Os arquivos que você baixa aparecem aqui.
download_progress = { $received } de { $total }
download_failed = Falhou
download_canceled = Cancelado
clear_downloads = Limpar
remove_download = Remover da lista
download_open_failed = Nenhum aplicativo consegue abrir “{ $name }”.
open_app_title = Abrir em outro app?
open_app_message = Este link abre fora do Velto: { $url }
open = Abrir
sign_in_title = Entrar
sign_in_message = “{ $host }” pede um nome e uma senha.
sign_in_failed = Esse nome ou essa senha não foi aceito.
user_name = Nome de usuário
password = Senha
sign_in = Entrar
error_offline_title = Você está offline
error_offline_message = Conecte-se à internet e tente de novo.
error_host_title = Site não encontrado
error_host_message = O Velto não encontra o servidor “{ $host }”.
error_timeout_title = O site demorou demais para responder
error_timeout_message = “{ $host }” não respondeu a tempo.
error_connection_title = Não é possível conectar
error_connection_message = O Velto não conseguiu se conectar a “{ $host }”.
error_secure_title = Não é possível conectar com segurança
error_secure_message = O Velto não conseguiu estabelecer uma conexão segura com “{ $host }”.
error_certificate_title = Esta conexão não é privada
error_certificate_message = “{ $host }” tem um certificado de segurança que não é confiável. Alguém pode estar se passando pelo site para roubar suas informações.
error_crashed_title = Esta página parou de funcionar
error_crashed_message = Um problema com a página fez com que ela fechasse.
error_memory_title = Esta página usou memória demais
error_memory_message = O Velto fechou a página porque ela estava usando memória demais do seu computador.
error_other_title = Não é possível abrir esta página
error_other_message = O Velto não conseguiu abrir a página em “{ $host }”.
try_again = Tentar de novo
visit_anyway = Visitar o site mesmo assim
visit_anyway_title = Visitar este site?
visit_anyway_message = Sua conexão com “{ $host }” não será privada.

## User agent setting
settings_websites = Sites
user_agent = Agente de usuário
user_agent_caption = O que o Velto diz aos sites que é. As páginas recarregam quando isso muda.
user_agent_default = Padrão
user_agent_engine = Visualização web integrada
user_agent_custom = Agente de usuário personalizado

## Permission prompts
permission_camera = O Velto usa a câmera quando um site que você visita pede, por exemplo para uma chamada de vídeo.
permission_microphone = O Velto usa o microfone quando um site que você visita pede, por exemplo para uma chamada.
permission_location_when_in_use = O Velto compartilha sua localização com um site somente quando você permite, por exemplo para um mapa.
permission_motion = O Velto passa dados de movimento e orientação a um site que os pede, por exemplo para um jogo.
permission_NSSpeechRecognitionUsageDescription = O Velto usa o reconhecimento de fala quando um site que você visita pede, por exemplo para pesquisa por voz.
home_page_not_address = Este não é um endereço da web, então a página inicial é exibida.
user_agent_custom_refused = Um agente de usuário não pode conter caracteres de controle; o padrão é enviado.
blocking_add_not_https = o endereço deve começar com https://
blocking_add_too_long = o endereço é longo demais
desktop_generic_name = Navegador web
desktop_comment = Navegue na web
