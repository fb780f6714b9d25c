// Procedures that send input to the host, act on the session and its window,
// and drive the session's broker connection.
#include "session/app_procs.h"

int app_proc_send_translated_string(app_s *, void *, const TavJSValue &)
{
    return 0;
}

int app_proc_send_utf8_string(app_s *, void *, const TavJSValue &)
{
    return 0;
}

int app_proc_send_barcode(app_s *, void *, const TavJSValue &)
{
    return 0;
}

int app_proc_read_input(app_s *, void *, const TavJSValue &)
{
    return 0;
}

int app_proc_cancel_read_input(app_s *, void *, const TavJSValue &)
{
    return 0;
}

int app_proc_ring_bell(app_s *, void *, const TavJSValue &)
{
    return 0;
}

int app_proc_play_sound(app_s *, void *, const TavJSValue &)
{
    return 0;
}

int app_proc_select_keyboard(app_s *, void *, const TavJSValue &)
{
    return 0;
}

int app_proc_next_session(app_s *, void *, const TavJSValue &)
{
    return 0;
}

int app_proc_prev_session(app_s *, void *, const TavJSValue &)
{
    return 0;
}

int app_proc_show_menu(app_s *, void *, const TavJSValue &)
{
    return 0;
}

int app_proc_show_config(app_s *, void *, const TavJSValue &)
{
    return 0;
}

int app_proc_copy_selected(app_s *, void *, const TavJSValue &)
{
    return 0;
}

int app_proc_paste(app_s *, void *, const TavJSValue &)
{
    return 0;
}

int app_proc_scr_line_up(app_s *, void *, const TavJSValue &)
{
    return 0;
}

int app_proc_scr_line_down(app_s *, void *, const TavJSValue &)
{
    return 0;
}

int app_proc_connect_session(app_s *, void *, const TavJSValue &)
{
    return 0;
}

int app_proc_disconnect_session(app_s *, void *, const TavJSValue &)
{
    return 0;
}

int app_proc_open_url(app_s *, void *, const TavJSValue &)
{
    return 0;
}

int app_proc_mqtt_subscribe(app_s *, void *, const TavJSValue &)
{
    return 0;
}

int app_proc_mqtt_publish(app_s *, void *, const TavJSValue &)
{
    return 0;
}

int app_proc_mqtt_connect(app_s *, void *, const TavJSValue &)
{
    return 0;
}

int app_proc_mqtt_disconnect(app_s *, void *, const TavJSValue &)
{
    return 0;
}

