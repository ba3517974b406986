/*
 * Declares, with C linkage, the tables through which a CLAP host and plug-in call each other: the
 * exported entry hands out a factory, the factory creates a clap_plugin, and each side answers
 * get_extension with a table of function pointers named by an id string. On every process call,
 * audio buffers and events arrive together in clap_process. Events share a header whose size and
 * type tell a reader which structure to cast it to. The static_asserts at the end pin sizes and
 * offsets, so a change to a checked structure stops the build.
 */
#pragma once

// The CLAP plug-in interface, version 1: the C structures and identifiers that
// a CLAP host and a CLAP plug-in exchange, as far as Vovuza's entry
// (processor/clap/) and the project's test host (tools/host/ClapHost.h) use them.
// The interface is plain C with a fixed layout: every structure below is laid
// out field for field as the published interface defines it, and a field is
// never added, removed or reordered here. Nothing else of the interface is
// declared.

#include <cstdint>

extern "C" {

// ---- versions, ids, sizes ----------------------------------------------------

struct clap_version_t
{
    // The three numbers are compared only through clapVersionIsCompatible.
    uint32_t major, minor, revision;
};

// The version this side was written against: 1.2.x. Either side accepts any
// version 1.x of the other.
inline constexpr clap_version_t kClapVersion { 1, 2, 0 };
// Only the major number is checked: {1, 0, 0} and {1, 7, 3} pass, {0, 9, 0} fails, whatever the
// minor and revision.
inline constexpr bool clapVersionIsCompatible(clap_version_t v) { return v.major >= 1; }

using clap_id = uint32_t;
// The all-ones clap_id, 4294967295, stands for no id.
inline constexpr clap_id kClapInvalidId = UINT32_MAX;

// Capacities of the fixed char arrays in port, configuration and parameter info; any text copied
// in must fit within them.
inline constexpr uint32_t kClapNameSize = 256;
inline constexpr uint32_t kClapPathSize = 1024;

// ---- events --------------------------------------------------------------------

struct clap_event_header
{
    uint32_t size;       // bytes of the whole event, this header included
    uint32_t time;       // sample offset in the block
    uint16_t space_id;   // 0: the core events below
    uint16_t type;
    uint32_t flags;
};

// A reader checks space_id first: type numbers are only meaningful within their space.
inline constexpr uint16_t kClapCoreEventSpace = 0;

// A reader switches on header.type; value events are read through clap_event_param_value and
// gestures through clap_event_param_gesture, while the modulation type has no structure here, so
// only its header can be read.
inline constexpr uint16_t kClapEventParamValue = 5;
inline constexpr uint16_t kClapEventParamMod = 6;
inline constexpr uint16_t kClapEventParamGestureBegin = 7;
inline constexpr uint16_t kClapEventParamGestureEnd = 8;

// Bits of clap_event_header.flags, one each, combined with |.
inline constexpr uint32_t kClapEventIsLive = 1u << 0;
inline constexpr uint32_t kClapEventDontRecord = 1u << 1;

// The header comes first, so once type says 5 a header pointer can be cast to this structure;
// header.size is then 56.
struct clap_event_param_value
{
    clap_event_header header;
    clap_id param_id;
    void* cookie;
    int32_t note_id;       // -1: every note
    int16_t port_index;    // -1: every port
    int16_t channel;       // -1: every channel
    int16_t key;           // -1: every key
    double value;          // plain value
};

// Gesture begin and end carry only the parameter id after the header.
struct clap_event_param_gesture
{
    clap_event_header header;
    clap_id param_id;
};

// Events to the plug-in, sorted by time.
struct clap_input_events
{
    // ctx is opaque and belongs to whoever made the list; the callbacks receive the list itself to
    // reach it.
    void* ctx;
    uint32_t (*size)(const clap_input_events* list);
    // Valid indices run from 0 to size() minus 1.
    const clap_event_header* (*get)(const clap_input_events* list, uint32_t index);
};

// Events from the plug-in: the host copies each one it takes.
struct clap_output_events
{
    void* ctx;
    // false means the event was not taken.
    bool (*try_push)(const clap_output_events* list, const clap_event_header* event);
};

// ---- audio -------------------------------------------------------------------

struct clap_audio_buffer
{
    // Each table holds channel_count channel pointers; which of the two tables is filled depends
    // on the sample size in use.
    float** data32;
    double** data64;
    uint32_t channel_count;
    uint32_t latency;
    uint64_t constant_mask;   // bit c set: channel c holds one value throughout (a hint)
};

struct clap_event_transport;   // passed through untouched

// Every buffer in this call holds frames_count samples per channel.
struct clap_process
{
    int64_t steady_time;
    uint32_t frames_count;
    const clap_event_transport* transport;
    // audio_inputs points to audio_inputs_count buffers, audio_outputs to audio_outputs_count.
    const clap_audio_buffer* audio_inputs;
    clap_audio_buffer* audio_outputs;
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const clap_input_events* in_events;
    const clap_output_events* out_events;
};

using clap_process_status = int32_t;
// process returns one of these; 0 reports an error.
inline constexpr int32_t kClapProcessError = 0;
inline constexpr int32_t kClapProcessContinue = 1;
inline constexpr int32_t kClapProcessContinueIfNotQuiet = 2;
inline constexpr int32_t kClapProcessTail = 3;
inline constexpr int32_t kClapProcessSleep = 4;

// ---- host, plug-in, entry ----------------------------------------------------------

struct clap_host
{
    // The plug-in can check this version with clapVersionIsCompatible before using the host.
    clap_version_t clap_version;
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    // Returns the host's table for an extension id, or null when the host has none.
    const void* (*get_extension)(const clap_host* host, const char* extension_id);
    void (*request_restart)(const clap_host* host);
    void (*request_process)(const clap_host* host);
    // Asks the host to call on_main_thread later on its main thread.
    void (*request_callback)(const clap_host* host);
};

struct clap_plugin_descriptor
{
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    const char* const* features;   // null-terminated
};

struct clap_plugin
{
    const clap_plugin_descriptor* desc;
    void* plugin_data;
    // The lifecycle order is init, activate, start_processing, any number of process calls,
    // stop_processing, deactivate, destroy; process runs only between start_processing and
    // stop_processing.
    bool (*init)(const clap_plugin* plugin);
    void (*destroy)(const clap_plugin* plugin);
    // max_frames bounds frames_count in later process calls.
    bool (*activate)(const clap_plugin* plugin, double sample_rate, uint32_t min_frames, uint32_t max_frames);
    void (*deactivate)(const clap_plugin* plugin);
    bool (*start_processing)(const clap_plugin* plugin);
    void (*stop_processing)(const clap_plugin* plugin);
    void (*reset)(const clap_plugin* plugin);
    clap_process_status (*process)(const clap_plugin* plugin, const clap_process* process);
    // Returns the plug-in's table for an id such as kClapExtParams, or null.
    const void* (*get_extension)(const clap_plugin* plugin, const char* id);
    void (*on_main_thread)(const clap_plugin* plugin);
};

// The id passed to get_factory to obtain a clap_plugin_factory.
inline constexpr const char* kClapPluginFactoryId = "clap.plugin-factory";

struct clap_plugin_factory
{
    uint32_t (*get_plugin_count)(const clap_plugin_factory* factory);
    const clap_plugin_descriptor* (*get_plugin_descriptor)(const clap_plugin_factory* factory, uint32_t index);
    // plugin_id picks one of the descriptors by its id; the result is null for an id the factory
    // does not offer.
    const clap_plugin* (*create_plugin)(const clap_plugin_factory* factory, const clap_host* host,
                                        const char* plugin_id);
};

// The symbol a plug-in file exports under the name "clap_entry".
struct clap_plugin_entry
{
    clap_version_t clap_version;
    // init is called once with the plug-in file's path before get_factory; deinit ends it.
    bool (*init)(const char* plugin_path);
    void (*deinit)();
    const void* (*get_factory)(const char* factory_id);
};

// ---- extension: audio ports ---------------------------------------------------------

inline constexpr const char* kClapExtAudioPorts = "clap.audio-ports";
// Values for the port_type fields of port and configuration info.
inline constexpr const char* kClapPortMono = "mono";
inline constexpr const char* kClapPortStereo = "stereo";

// Marks the main port in clap_audio_port_info.flags.
inline constexpr uint32_t kClapAudioPortIsMain = 1u << 0;

struct clap_audio_port_info
{
    clap_id id;
    char name[kClapNameSize];
    uint32_t flags;
    uint32_t channel_count;
    const char* port_type;
    // in_place_pair names the port on the other side that may share buffers, or kClapInvalidId.
    clap_id in_place_pair;
};

struct clap_plugin_audio_ports
{
    uint32_t (*count)(const clap_plugin* plugin, bool is_input);
    // get fills info for index 0 to count(is_input) minus 1 and returns false when it cannot.
    bool (*get)(const clap_plugin* plugin, uint32_t index, bool is_input, clap_audio_port_info* info);
};

struct clap_host_audio_ports
{
    bool (*is_rescan_flag_supported)(const clap_host* host, uint32_t flag);
    void (*rescan)(const clap_host* host, uint32_t flags);
};

// Flags for clap_host_audio_ports.rescan, telling the host what changed about the ports.
inline constexpr uint32_t kClapAudioPortsRescanChannelCount = 1u << 2;
inline constexpr uint32_t kClapAudioPortsRescanPortType = 1u << 3;

// ---- extension: audio ports configurations ---------------------------------------

inline constexpr const char* kClapExtAudioPortsConfig = "clap.audio-ports-config";

// One whole arrangement of ports that the host may pick with select, by id.
struct clap_audio_ports_config
{
    clap_id id;
    char name[kClapNameSize];
    uint32_t input_port_count;
    uint32_t output_port_count;
    bool has_main_input;
    uint32_t main_input_channel_count;
    const char* main_input_port_type;
    bool has_main_output;
    uint32_t main_output_channel_count;
    const char* main_output_port_type;
};

struct clap_plugin_audio_ports_config
{
    uint32_t (*count)(const clap_plugin* plugin);
    bool (*get)(const clap_plugin* plugin, uint32_t index, clap_audio_ports_config* config);
    bool (*select)(const clap_plugin* plugin, clap_id config_id);
};

// ---- extension: switching audio ports on and off ------------------------------------

// The stable name, and the name hosts written before it was stable ask for.
inline constexpr const char* kClapExtAudioPortsActivation = "clap.audio-ports-activation";
// A plug-in answers both names with the same table so that older hosts find it.
inline constexpr const char* kClapExtAudioPortsActivationDraft = "clap.audio-ports-activation/draft-2";

struct clap_plugin_audio_ports_activation
{
    bool (*can_activate_while_processing)(const clap_plugin* plugin);
    // sample_size gives the sample width in bits the port will use, or 0 if unknown.
    bool (*set_active)(const clap_plugin* plugin, bool is_input, uint32_t port_index, bool is_active,
                       uint32_t sample_size);
};

// ---- extension: parameters ----------------------------------------------------------

inline constexpr const char* kClapExtParams = "clap.params";

// Bits of clap_param_info.flags; for example, a stepped, automatable parameter has 1 | 32, which
// is 33.
inline constexpr uint32_t kClapParamIsStepped = 1u << 0;
inline constexpr uint32_t kClapParamIsPeriodic = 1u << 1;
inline constexpr uint32_t kClapParamIsHidden = 1u << 2;
inline constexpr uint32_t kClapParamIsReadonly = 1u << 3;
inline constexpr uint32_t kClapParamIsBypass = 1u << 4;
inline constexpr uint32_t kClapParamIsAutomatable = 1u << 5;
inline constexpr uint32_t kClapParamIsModulatable = 1u << 10;
inline constexpr uint32_t kClapParamRequiresProcess = 1u << 15;
inline constexpr uint32_t kClapParamIsEnum = 1u << 16;

// min_value, max_value and default_value are plain values, in the same units as
// clap_event_param_value.value.
struct clap_param_info
{
    clap_id id;
    uint32_t flags;
    void* cookie;
    char name[kClapNameSize];
    char module[kClapPathSize];
    double min_value;
    double max_value;
    double default_value;
};

struct clap_plugin_params
{
    uint32_t (*count)(const clap_plugin* plugin);
    bool (*get_info)(const clap_plugin* plugin, uint32_t param_index, clap_param_info* info);
    bool (*get_value)(const clap_plugin* plugin, clap_id param_id, double* value);
    bool (*value_to_text)(const clap_plugin* plugin, clap_id param_id, double value, char* text, uint32_t capacity);
    bool (*text_to_value)(const clap_plugin* plugin, clap_id param_id, const char* text, double* value);
    // flush delivers parameter events when process is not running.
    void (*flush)(const clap_plugin* plugin, const clap_input_events* in, const clap_output_events* out);
};

// Flags for clap_host_params.rescan, telling the host which parameter data to fetch again.
inline constexpr uint32_t kClapParamRescanValues = 1u << 0;
inline constexpr uint32_t kClapParamRescanText = 1u << 1;
inline constexpr uint32_t kClapParamRescanInfo = 1u << 2;
inline constexpr uint32_t kClapParamRescanAll = 1u << 3;

struct clap_host_params
{
    void (*rescan)(const clap_host* host, uint32_t flags);
    void (*clear)(const clap_host* host, clap_id param_id, uint32_t flags);
    void (*request_flush)(const clap_host* host);
};

// ---- extension: state -----------------------------------------------------------------

inline constexpr const char* kClapExtState = "clap.state";

// A reader repeats read until it returns 0, since one call may deliver fewer bytes than asked.
struct clap_istream
{
    void* ctx;
    // Bytes read; 0 at the end, -1 on error.
    int64_t (*read)(const clap_istream* stream, void* buffer, uint64_t size);
};

struct clap_ostream
{
    void* ctx;
    // Bytes written (possibly fewer than asked); -1 on error.
    int64_t (*write)(const clap_ostream* stream, const void* buffer, uint64_t size);
};

struct clap_plugin_state
{
    // save writes through stream; load reads a stream that save produced; each returns false on
    // failure.
    bool (*save)(const clap_plugin* plugin, const clap_ostream* stream);
    bool (*load)(const clap_plugin* plugin, const clap_istream* stream);
};

struct clap_host_state
{
    // Tells the host that the state has changed and should be saved again.
    void (*mark_dirty)(const clap_host* host);
};

// ---- extension: latency ---------------------------------------------------------------

inline constexpr const char* kClapExtLatency = "clap.latency";

struct clap_plugin_latency
{
    // The plug-in's latency in samples.
    uint32_t (*get)(const clap_plugin* plugin);
};

struct clap_host_latency
{
    // Tells the host to fetch the latency again.
    void (*changed)(const clap_host* host);
};

// ---- extension: user interface ------------------------------------------------------

inline constexpr const char* kClapExtGui = "clap.gui";
// The api string for X11 windows, as used in clap_window and the gui calls.
inline constexpr const char* kClapWindowApiX11 = "x11";

// api tells which union member holds the window; for x11 it is the x11 field.
struct clap_window
{
    const char* api;
    union
    {
        void* cocoa;
        unsigned long x11;   // an X11 Window; sizes are physical pixels
        void* win32;
        void* ptr;
    };
};

// When preserve_aspect_ratio is set, sizes keep the ratio aspect_ratio_width to
// aspect_ratio_height.
struct clap_gui_resize_hints
{
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    uint32_t aspect_ratio_width;
    uint32_t aspect_ratio_height;
};

struct clap_plugin_gui
{
    bool (*is_api_supported)(const clap_plugin* plugin, const char* api, bool is_floating);
    bool (*get_preferred_api)(const clap_plugin* plugin, const char** api, bool* is_floating);
    // create comes before set_scale, get_size, set_parent and show; destroy ends the window.
    bool (*create)(const clap_plugin* plugin, const char* api, bool is_floating);
    void (*destroy)(const clap_plugin* plugin);
    bool (*set_scale)(const clap_plugin* plugin, double scale);
    bool (*get_size)(const clap_plugin* plugin, uint32_t* width, uint32_t* height);
    bool (*can_resize)(const clap_plugin* plugin);
    bool (*get_resize_hints)(const clap_plugin* plugin, clap_gui_resize_hints* hints);
    bool (*adjust_size)(const clap_plugin* plugin, uint32_t* width, uint32_t* height);
    bool (*set_size)(const clap_plugin* plugin, uint32_t width, uint32_t height);
    bool (*set_parent)(const clap_plugin* plugin, const clap_window* window);
    bool (*set_transient)(const clap_plugin* plugin, const clap_window* window);
    void (*suggest_title)(const clap_plugin* plugin, const char* title);
    bool (*show)(const clap_plugin* plugin);
    bool (*hide)(const clap_plugin* plugin);
};

struct clap_host_gui
{
    void (*resize_hints_changed)(const clap_host* host);
    // request_resize asks the host to resize; false means it refused.
    bool (*request_resize)(const clap_host* host, uint32_t width, uint32_t height);
    bool (*request_show)(const clap_host* host);
    bool (*request_hide)(const clap_host* host);
    void (*closed)(const clap_host* host, bool was_destroyed);
};

// ---- extensions: the host's main loop -------------------------------------------------

inline constexpr const char* kClapExtTimerSupport = "clap.timer-support";

struct clap_plugin_timer_support
{
    // timer_id is the id that register_timer returned.
    void (*on_timer)(const clap_plugin* plugin, clap_id timer_id);
};

struct clap_host_timer_support
{
    // On success, register_timer stores the new timer's id through timer_id; the host then calls
    // on_timer about every period_ms milliseconds.
    bool (*register_timer)(const clap_host* host, uint32_t period_ms, clap_id* timer_id);
    bool (*unregister_timer)(const clap_host* host, clap_id timer_id);
};

inline constexpr const char* kClapExtPosixFdSupport = "clap.posix-fd-support";

// Bits for the flags of fd registration and of on_fd, combined with |.
inline constexpr uint32_t kClapPosixFdRead = 1u << 0;
inline constexpr uint32_t kClapPosixFdWrite = 1u << 1;
inline constexpr uint32_t kClapPosixFdError = 1u << 2;

struct clap_plugin_posix_fd_support
{
    // on_fd is called on the main thread when a registered fd meets its flags.
    void (*on_fd)(const clap_plugin* plugin, int fd, uint32_t flags);
};

struct clap_host_posix_fd_support
{
    // The host watches fd for the flags given until unregister_fd.
    bool (*register_fd)(const clap_host* host, int fd, uint32_t flags);
    bool (*modify_fd)(const clap_host* host, int fd, uint32_t flags);
    bool (*unregister_fd)(const clap_host* host, int fd);
};

} // extern "C"

// The layout on x86-64 (LP64), as the interface fixes it.
static_assert(sizeof(clap_event_header) == 16);
// 16 header bytes, 4 for param_id and 4 of padding, 8 for cookie, 4 for note_id and 2 each for
// port_index, channel and key, which ends at 42, padding to 48, then 8 for value, giving 56.
static_assert(sizeof(clap_event_param_value) == 56);
// 8 + 8 for the two tables, 4 + 4 for channel_count and latency, 8 for constant_mask.
static_assert(sizeof(clap_audio_buffer) == 32);
// 8 steady_time, 4 frames_count plus 4 padding, five pointers at 8, and two counts at 4 between
// them: 16 + 16 + 8 + 8 + 16 = 64.
static_assert(sizeof(clap_process) == 64);
// Ten pointer-sized fields after a 12-byte version padded to 16: 16 + 9 × 8 = 88.
static_assert(sizeof(clap_plugin_descriptor) == 88);
// Two pointers and ten function pointers, 12 × 8 = 96.
static_assert(sizeof(clap_plugin) == 96);
// 16 for version and padding plus nine pointers, 16 + 72 = 88.
static_assert(sizeof(clap_host) == 88);
// id and flags 4 + 4, cookie 8, the two arrays, then three doubles.
static_assert(sizeof(clap_param_info) == 8 + 8 + 256 + 1024 + 24);
// The third 4 after flags and channel_count is padding before the 8-byte port_type pointer; the
// final 4 pads the 284 bytes to 288.
static_assert(sizeof(clap_audio_port_info) == 4 + 256 + 4 + 4 + 4 + 8 + 4 + 4);
// An 8-byte api pointer and a union of 8-byte members.
static_assert(sizeof(clap_window) == 16);
