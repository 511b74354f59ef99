/*
 * Declares, in namespace zelvane, the records and function tables through which a CLAP host and
 * this plug-in call each other. The host starts from the exported clap_plugin_entry, asks
 * get_factory for a clap_plugin_factory, and creates a clap_plugin whose function pointers it then
 * calls. Both sides reach optional feature tables through get_extension with a string id such as
 * CLAP_EXT_PARAMS, casting the returned pointer to the matching table type. Audio and events
 * arrive per block in a clap_process: per-channel buffers plus input and output event lists whose
 * entries are variable-length records that all begin with clap_event_header. Most functions take
 * their owner (plug-in, host, list or stream) as first argument, which is how they reach its
 * context pointer.
 */
#pragma once

// The part of the CLAP 1.2.7 plug-in ABI that this plug-in speaks, declared
// here so that no CLAP header is needed. Every record must match the published
// C layout byte for byte: hosts built against the official headers read these
// records directly. The size and offset checks below pin that layout for
// x86-64, on Linux (LP64) and Windows (LLP64) alike.
//
// Only the plug-in shell and its tests include this header.

#include <cstddef>
#include <cstdint>

// Calling convention of every function in the ABI. On x86-64 both Windows and
// the System V platforms have a single C convention, so nothing is needed.
#ifndef CLAP_ABI
#define CLAP_ABI
#endif

namespace zelvane {

// ---- Version and common types ------------------------------------------------

struct clap_version {
    // Three 4-byte fields and no padding give the 12 bytes checked below; a record that embeds
    // this and then a pointer pads to offset 16, as clap_host, clap_plugin_descriptor and
    // clap_plugin_entry do.
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t revision;
};
// Records name their version member `clap_version`, which would hide the type.
using clap_version_t = clap_version;

// The ABI version this plug-in implements.
inline constexpr clap_version_t CLAP_VERSION = {1, 2, 7};

using clap_id = std::uint32_t;
// The largest 32-bit value, 4294967295; remote-control pages mark an empty slot with it, so no
// real parameter id can take this value.
inline constexpr clap_id CLAP_INVALID_ID = UINT32_MAX;

// Fixed text buffers in ABI records.
inline constexpr std::size_t CLAP_NAME_SIZE = 256;
// Size of clap_param_info.module; together with CLAP_NAME_SIZE it fixes that record at 1320 bytes.
inline constexpr std::size_t CLAP_PATH_SIZE = 1024;

// Declared ahead so that tables below can point at records defined later or not at all.
struct clap_host;
struct clap_plugin;
struct clap_process;
struct clap_event_transport; // read by no one here; reached only by pointer

// ---- Streams -------------------------------------------------------------------

// read: bytes delivered, 0 at the end of the stream, negative on error.
struct clap_istream {
    // Belongs to whoever made the stream; read receives the stream itself and reaches ctx through
    // it.
    void* ctx;
    // A read may deliver fewer than size bytes, so a caller that needs a fixed count calls again
    // until it has them or gets 0 or less.
    std::int64_t(CLAP_ABI* read)(const clap_istream* stream, void* buffer, std::uint64_t size);
};

// write: bytes taken, or a value below 1 when none were taken.
struct clap_ostream {
    void* ctx;
    // A write may take fewer than size bytes; the caller advances buffer by the count taken and
    // calls again for the rest.
    std::int64_t(CLAP_ABI* write)(const clap_ostream* stream, const void* buffer, std::uint64_t size);
};

// ---- Events ----------------------------------------------------------------------

struct clap_event_header {
    // The event helpers treat a size below the record its type names as an event cut short and
    // then read nothing past this header.
    std::uint32_t size; // of the whole event, header included
    // Unsigned, so no event precedes the block start; a block walk still clamps it between its
    // current position and the frame count, since a host may give a time past the last sample.
    std::uint32_t time; // sample offset within the block
    // A type number means something only together with this; the walks act on space 0 only and
    // skip other spaces' events.
    std::uint16_t space_id;
    std::uint16_t type;
    // Holds the CLAP_EVENT_IS_LIVE and CLAP_EVENT_DONT_RECORD bits.
    std::uint32_t flags;
};

// The space whose type numbers are enumerated below.
inline constexpr std::uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;

// Combinable bits; 3 marks an event both live and not to be recorded.
enum : std::uint32_t {
    CLAP_EVENT_IS_LIVE = 1u << 0,
    CLAP_EVENT_DONT_RECORD = 1u << 1,
};

// Each number selects the record that follows the header: 0 to 3 use clap_event_note, 4
// clap_event_note_expression, 5 clap_event_param_value, 7 and 8 clap_event_param_gesture, 10
// clap_event_midi.
enum : std::uint16_t {
    CLAP_EVENT_NOTE_ON = 0,
    CLAP_EVENT_NOTE_OFF = 1,
    CLAP_EVENT_NOTE_CHOKE = 2,
    // Not among the note types {0, 1, 2, 4, 10}, so in a block walk a note end splits the block
    // and goes to unhandled.
    CLAP_EVENT_NOTE_END = 3,
    CLAP_EVENT_NOTE_EXPRESSION = 4,
    CLAP_EVENT_PARAM_VALUE = 5,
    // Modulation, gestures and transport likewise split a block in a walk and go to unhandled
    // rather than paramValue.
    CLAP_EVENT_PARAM_MOD = 6,
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
    CLAP_EVENT_PARAM_GESTURE_END = 8,
    CLAP_EVENT_TRANSPORT = 9,
    CLAP_EVENT_MIDI = 10,
    // SysEx and MIDI 2 are not note types either; only type 10 passes through as a note.
    CLAP_EVENT_MIDI_SYSEX = 11,
    CLAP_EVENT_MIDI2 = 12,
};

// Note on, off, choke and end. -1 in note_id, port_index, channel or key is a
// wildcard.
struct clap_event_note {
    clap_event_header header;
    // Followed by three int16 fields ending at byte 26; the double then pads to offset 32, so the
    // record is 40 bytes.
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel;
    // Signed 16-bit so that -1 fits; noteIdOf takes channel and key widened to int32, and
    // NoteAction keeps the key as a float.
    std::int16_t key;
    // A double here, while NoteAction's velocity field is a float.
    double velocity;
};

using clap_note_expression = std::int32_t;

// expression_id comes first, so each id field sits 4 bytes later than in clap_event_note (note_id
// at 20, key at 28); after key ends at 30, 2 bytes of padding put value at 32.
struct clap_event_note_expression {
    clap_event_header header;
    // Picks which property value sets; the kinds are not enumerated here.
    clap_note_expression expression_id;
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel;
    std::int16_t key;
    double value;
};

// The one core event both walks decode; asParamValue yields it only for type 5 events not cut
// short, that is with size covering all 56 bytes.
struct clap_event_param_value {
    clap_event_header header;
    // 4 bytes at 16, then 4 bytes of padding so the pointer cookie is 8-aligned at 24.
    clap_id param_id;
    void* cookie; // clap_param_info.cookie of the parameter, or null
    // Address a single voice; key at 40 ends at 42, and value pads to 48.
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel;
    std::int16_t key;
    double value;
};

// Only a header and a 4-byte id: 20 bytes with no padding, since no member is wider than 4 bytes.
struct clap_event_param_gesture {
    clap_event_header header;
    clap_id param_id;
};

// 16 + 2 + 3 = 21 bytes of members round up to 24 because the header's 4-byte fields set the
// record's alignment.
struct clap_event_midi {
    clap_event_header header;
    // Unsigned here, unlike the int16 port_index of note events, so it cannot hold -1.
    std::uint16_t port_index;
    // data[0] is the MIDI status byte; a message with fewer than two data bytes leaves the
    // trailing ones unused.
    std::uint8_t data[3];
};

// Read only through its two functions: a walk calls size once, then get for every index below it.
struct clap_input_events {
    // Host state, reached by size and get through the list pointer passed back to them.
    void* ctx;
    std::uint32_t(CLAP_ABI* size)(const clap_input_events* list);
    // May return null; both walks skip such an entry and go on, so later events still arrive.
    const clap_event_header*(CLAP_ABI* get)(const clap_input_events* list, std::uint32_t index);
};

// try_push copies the event; false when the host could not take it.
struct clap_output_events {
    void* ctx;
    // Because the host copies, a record built on the stack for this call may go out of scope as
    // soon as it returns.
    bool(CLAP_ABI* try_push)(const clap_output_events* list, const clap_event_header* event);
};

// ---- Audio processing ------------------------------------------------------------

struct clap_audio_buffer {
    // Indexed first by channel, below channel_count, then by frame.
    float** data32;
    double** data64;
    std::uint32_t channel_count;
    std::uint32_t latency;
    // Bit n set marks channel n as holding one value through the block; with 64 bits, channels
    // from 64 up have no bit.
    std::uint64_t constant_mask;
};

struct clap_process {
    std::int64_t steady_time;
    // The frames a block walk spans; event times are clamped to it, and 0 still lets every event
    // be visited.
    std::uint32_t frames_count;
    const clap_event_transport* transport;
    // Arrays of audio_inputs_count and audio_outputs_count buffers; only outputs are non-const, as
    // the plug-in writes them.
    const clap_audio_buffer* audio_inputs;
    clap_audio_buffer* audio_outputs;
    std::uint32_t audio_inputs_count;
    std::uint32_t audio_outputs_count;
    // A walk accepts null here and treats it as an empty list.
    const clap_input_events* in_events;
    const clap_output_events* out_events;
};

using clap_process_status = std::int32_t;
// Values process returns for a block; 0 is the error, so a status left at zero reports failure.
enum : clap_process_status {
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    // Pairs with the tail extension below, whose get tells how long output continues after silent
    // input.
    CLAP_PROCESS_TAIL = 3,
    CLAP_PROCESS_SLEEP = 4,
};

// ---- Host --------------------------------------------------------------------------

struct clap_host {
    // 12 bytes then 4 of padding, which puts host_data at 16.
    clap_version_t clap_version;
    // The host's own pointer; the plug-in passes the clap_host back rather than reading it.
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    // Takes an id such as CLAP_EXT_LOG and returns the host's table for it or null; the plug-in
    // casts it to the matching clap_host_* type.
    const void*(CLAP_ABI* get_extension)(const clap_host* host, const char* extension_id);
    void(CLAP_ABI* request_restart)(const clap_host* host);
    void(CLAP_ABI* request_process)(const clap_host* host);
    // Asks the host to call clap_plugin.on_main_thread from its main thread.
    void(CLAP_ABI* request_callback)(const clap_host* host);
};

// ---- Plug-in -------------------------------------------------------------------------

struct clap_plugin_descriptor {
    clap_version_t clap_version;
    // The text a host passes back as plugin_id to create_plugin.
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    // Entries are feature strings such as those named CLAP_PLUGIN_FEATURE_* below.
    const char* const* features; // ends with a null pointer
};

struct clap_plugin {
    const clap_plugin_descriptor* desc;
    // The plug-in's own object; each function receives the clap_plugin pointer and recovers its
    // state from here.
    void* plugin_data;
    // The lifecycle runs init, activate, start_processing, process per block, stop_processing,
    // deactivate, destroy.
    bool(CLAP_ABI* init)(const clap_plugin* plugin);
    void(CLAP_ABI* destroy)(const clap_plugin* plugin);
    // min_frames_count and max_frames_count bound each later frames_count, so buffers sized here
    // to the maximum suffice for every block.
    bool(CLAP_ABI* activate)(const clap_plugin* plugin, double sample_rate, std::uint32_t min_frames_count,
                             std::uint32_t max_frames_count);
    void(CLAP_ABI* deactivate)(const clap_plugin* plugin);
    bool(CLAP_ABI* start_processing)(const clap_plugin* plugin);
    void(CLAP_ABI* stop_processing)(const clap_plugin* plugin);
    void(CLAP_ABI* reset)(const clap_plugin* plugin);
    clap_process_status(CLAP_ABI* process)(const clap_plugin* plugin, const clap_process* process);
    // Returns the plug-in's table for an id such as CLAP_EXT_PARAMS, or null for an id it does not
    // offer.
    const void*(CLAP_ABI* get_extension)(const clap_plugin* plugin, const char* id);
    void(CLAP_ABI* on_main_thread)(const clap_plugin* plugin);
};

// ---- Entry and factory -------------------------------------------------------------

// The type of the exported data symbol `clap_entry`.
struct clap_plugin_entry {
    clap_version_t clap_version;
    // plugin_path is the plug-in file's location on disk.
    bool(CLAP_ABI* init)(const char* plugin_path);
    void(CLAP_ABI* deinit)();
    // Returns the factory for an id such as CLAP_PLUGIN_FACTORY_ID, or null for one not offered.
    const void*(CLAP_ABI* get_factory)(const char* factory_id);
};

inline constexpr char CLAP_PLUGIN_FACTORY_ID[] = "clap.plugin-factory";

// Feature names of descriptors.
inline constexpr char CLAP_PLUGIN_FEATURE_AUDIO_EFFECT[] = "audio-effect";
// Descriptor feature strings, placed in the features array for hosts to sort plug-ins by.
inline constexpr char CLAP_PLUGIN_FEATURE_PITCH_SHIFTER[] = "pitch-shifter";
inline constexpr char CLAP_PLUGIN_FEATURE_RESTORATION[] = "restoration";
inline constexpr char CLAP_PLUGIN_FEATURE_CHORUS[] = "chorus";
inline constexpr char CLAP_PLUGIN_FEATURE_TRANSIENT_SHAPER[] = "transient-shaper";
inline constexpr char CLAP_PLUGIN_FEATURE_PITCH_CORRECTION[] = "pitch-correction";
// Audio capabilities.
inline constexpr char CLAP_PLUGIN_FEATURE_MONO[] = "mono";
// Same text as CLAP_PORT_STEREO, yet this one is a descriptor feature and that one an audio port
// type.
inline constexpr char CLAP_PLUGIN_FEATURE_STEREO[] = "stereo";

struct clap_plugin_factory {
    // Descriptors are then indexed from 0 to this count minus 1.
    std::uint32_t(CLAP_ABI* get_plugin_count)(const clap_plugin_factory* factory);
    const clap_plugin_descriptor*(CLAP_ABI* get_plugin_descriptor)(const clap_plugin_factory* factory,
                                                                   std::uint32_t index);
    // plugin_id is matched against a descriptor's id; the clap_plugin returned still needs init
    // before anything else.
    const clap_plugin*(CLAP_ABI* create_plugin)(const clap_plugin_factory* factory, const clap_host* host,
                                                const char* plugin_id);
};

// ---- Parameters ("clap.params") ----------------------------------------------------

inline constexpr char CLAP_EXT_PARAMS[] = "clap.params";

// Combinable bits of clap_param_info.flags; 0x21 marks a parameter stepped and automatable.
enum : std::uint32_t {
    CLAP_PARAM_IS_STEPPED = 1u << 0,
    CLAP_PARAM_IS_PERIODIC = 1u << 1,
    CLAP_PARAM_IS_HIDDEN = 1u << 2,
    CLAP_PARAM_IS_READONLY = 1u << 3,
    CLAP_PARAM_IS_BYPASS = 1u << 4,
    CLAP_PARAM_IS_AUTOMATABLE = 1u << 5,
};

struct clap_param_info {
    // The id carried in param events' param_id, distinct from the index get_info takes.
    clap_id id;
    std::uint32_t flags;
    // Comes back to the plug-in in clap_event_param_value.cookie.
    void* cookie;
    char name[CLAP_NAME_SIZE];
    // 1024 bytes from 272 end at 1296, where the three doubles start.
    char module[CLAP_PATH_SIZE];
    double min_value;
    double max_value;
    // Doubles at 1296, 1304 and 1312 bring the record to 1320 bytes.
    double default_value;
};

struct clap_plugin_params {
    std::uint32_t(CLAP_ABI* count)(const clap_plugin* plugin);
    bool(CLAP_ABI* get_info)(const clap_plugin* plugin, std::uint32_t param_index,
                             clap_param_info* param_info);
    // By parameter id, not by the index get_info uses.
    bool(CLAP_ABI* get_value)(const clap_plugin* plugin, clap_id param_id, double* out_value);
    // Writes at most out_buffer_capacity bytes into out_buffer.
    bool(CLAP_ABI* value_to_text)(const clap_plugin* plugin, clap_id param_id, double value, char* out_buffer,
                                  std::uint32_t out_buffer_capacity);
    bool(CLAP_ABI* text_to_value)(const clap_plugin* plugin, clap_id param_id, const char* param_value_text,
                                  double* out_value);
    // The parameter path without audio; walkFlushEvents delivers its in list in order with no
    // sub-blocks.
    void(CLAP_ABI* flush)(const clap_plugin* plugin, const clap_input_events* in,
                          const clap_output_events* out);
};

struct clap_host_params {
    void(CLAP_ABI* rescan)(const clap_host* host, std::uint32_t flags);
    void(CLAP_ABI* clear)(const clap_host* host, clap_id param_id, std::uint32_t flags);
    // Asks the host to call clap_plugin_params.flush.
    void(CLAP_ABI* request_flush)(const clap_host* host);
};

// ---- Audio ports ("clap.audio-ports") ----------------------------------------------

inline constexpr char CLAP_EXT_AUDIO_PORTS[] = "clap.audio-ports";

enum : std::uint32_t {
    // Combinable bits of clap_audio_port_info.flags.
    CLAP_AUDIO_PORT_IS_MAIN = 1u << 0,
    CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1u << 1,
    CLAP_AUDIO_PORT_PREFERS_64BITS = 1u << 2,
    CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1u << 3,
};

// Port types: channel layouts named by the strings hosts compare.
inline constexpr char CLAP_PORT_MONO[] = "mono";
inline constexpr char CLAP_PORT_STEREO[] = "stereo";

struct clap_audio_port_info {
    clap_id id;
    char name[CLAP_NAME_SIZE];
    std::uint32_t flags;
    // Has to agree with port_type, for instance 2 for CLAP_PORT_STEREO.
    std::uint32_t channel_count;
    const char* port_type; // null: no type given
    // Id of the port on the other side that may share its buffer, or CLAP_INVALID_ID for none.
    clap_id in_place_pair;
};

struct clap_plugin_audio_ports {
    // Asked separately for inputs and outputs; get's index runs below the count for the same
    // is_input.
    std::uint32_t(CLAP_ABI* count)(const clap_plugin* plugin, bool is_input);
    bool(CLAP_ABI* get)(const clap_plugin* plugin, std::uint32_t index, bool is_input,
                        clap_audio_port_info* info);
};

// ---- Audio ports configurations ("clap.audio-ports-config") -------------------------

inline constexpr char CLAP_EXT_AUDIO_PORTS_CONFIG[] = "clap.audio-ports-config";

// One choice of main ports a host may offer its user (mono, stereo, ...).
struct clap_audio_ports_config {
    // The id that select receives.
    clap_id id;
    char name[CLAP_NAME_SIZE];
    std::uint32_t input_port_count;
    std::uint32_t output_port_count;
    bool has_main_input;
    std::uint32_t main_input_channel_count;
    const char* main_input_port_type; // null: no type given
    bool has_main_output;
    std::uint32_t main_output_channel_count;
    const char* main_output_port_type;
};

// select only while the plug-in is deactivated.
struct clap_plugin_audio_ports_config {
    std::uint32_t(CLAP_ABI* count)(const clap_plugin* plugin);
    bool(CLAP_ABI* get)(const clap_plugin* plugin, std::uint32_t index, clap_audio_ports_config* config);
    bool(CLAP_ABI* select)(const clap_plugin* plugin, clap_id config_id);
};

// The id is followed by 256 name bytes, putting the counts at 260 and 264; each bool is followed
// by 3 bytes of padding for the next uint32, and the type pointers align to 280 and 296, ending at
// 304.
static_assert(sizeof(clap_audio_ports_config) == 304);
static_assert(offsetof(clap_audio_ports_config, name) == 4);
static_assert(offsetof(clap_audio_ports_config, input_port_count) == 260);
static_assert(offsetof(clap_audio_ports_config, output_port_count) == 264);
static_assert(offsetof(clap_audio_ports_config, has_main_input) == 268);
static_assert(offsetof(clap_audio_ports_config, main_input_channel_count) == 272);
static_assert(offsetof(clap_audio_ports_config, main_input_port_type) == 280);
static_assert(offsetof(clap_audio_ports_config, has_main_output) == 288);
static_assert(offsetof(clap_audio_ports_config, main_output_channel_count) == 292);
static_assert(offsetof(clap_audio_ports_config, main_output_port_type) == 296);
// Three function pointers, so select sits at 16 and the table is 24 bytes.
static_assert(sizeof(clap_plugin_audio_ports_config) == 24);
static_assert(offsetof(clap_plugin_audio_ports_config, select) == 16);

// ---- Note ports ("clap.note-ports") ------------------------------------------------

inline constexpr char CLAP_EXT_NOTE_PORTS[] = "clap.note-ports";

// Bits for supported_dialects; preferred_dialect holds a single one of them, such as
// CLAP_NOTE_DIALECT_MIDI, which is 2.
enum : std::uint32_t {
    CLAP_NOTE_DIALECT_CLAP = 1u << 0,
    CLAP_NOTE_DIALECT_MIDI = 1u << 1,
    CLAP_NOTE_DIALECT_MIDI_MPE = 1u << 2,
    CLAP_NOTE_DIALECT_MIDI2 = 1u << 3,
};

// Three uint32 then 256 name bytes: 268 bytes with no padding, as checked below.
struct clap_note_port_info {
    clap_id id;
    std::uint32_t supported_dialects;
    std::uint32_t preferred_dialect;
    char name[CLAP_NAME_SIZE];
};

struct clap_plugin_note_ports {
    std::uint32_t(CLAP_ABI* count)(const clap_plugin* plugin, bool is_input);
    bool(CLAP_ABI* get)(const clap_plugin* plugin, std::uint32_t index, bool is_input,
                        clap_note_port_info* info);
};

// ---- State ("clap.state") ----------------------------------------------------------

inline constexpr char CLAP_EXT_STATE[] = "clap.state";

struct clap_plugin_state {
    // The stream's write may take only part of a buffer, which a save has to allow for.
    bool(CLAP_ABI* save)(const clap_plugin* plugin, const clap_ostream* stream);
    bool(CLAP_ABI* load)(const clap_plugin* plugin, const clap_istream* stream);
};

// ---- State context ("clap.state-context/2") ------------------------------------------

inline constexpr char CLAP_EXT_STATE_CONTEXT[] = "clap.state-context/2";

// What the host saves or loads the state for.
enum : std::uint32_t {
    // Passed as context_type to save and load below.
    CLAP_STATE_CONTEXT_FOR_PRESET = 1,
    CLAP_STATE_CONTEXT_FOR_DUPLICATE = 2,
    CLAP_STATE_CONTEXT_FOR_PROJECT = 3,
};

// The clap.state pair with a context added; load sits at 8, behind save.
struct clap_plugin_state_context {
    bool(CLAP_ABI* save)(const clap_plugin* plugin, const clap_ostream* stream, std::uint32_t context_type);
    bool(CLAP_ABI* load)(const clap_plugin* plugin, const clap_istream* stream, std::uint32_t context_type);
};

static_assert(sizeof(clap_plugin_state_context) == 16);
static_assert(offsetof(clap_plugin_state_context, load) == 8);

// ---- Remote controls ("clap.remote-controls/2") ----------------------------------------

inline constexpr char CLAP_EXT_REMOTE_CONTROLS[] = "clap.remote-controls/2";
// The draft's id, which hosts from before 1.2 still ask for; the same table.
inline constexpr char CLAP_EXT_REMOTE_CONTROLS_COMPAT[] = "clap.remote-controls.draft/2";

// Slots per page; param_ids is sized by it.
inline constexpr std::uint32_t CLAP_REMOTE_CONTROLS_COUNT = 8;

struct clap_remote_controls_page {
    char section_name[CLAP_NAME_SIZE];
    clap_id page_id;
    char page_name[CLAP_NAME_SIZE];
    clap_id param_ids[CLAP_REMOTE_CONTROLS_COUNT]; // CLAP_INVALID_ID for an empty control
    bool is_for_preset;
};

struct clap_plugin_remote_controls {
    std::uint32_t(CLAP_ABI* count)(const clap_plugin* plugin);
    bool(CLAP_ABI* get)(const clap_plugin* plugin, std::uint32_t page_index, clap_remote_controls_page* page);
};

// 256 + 4 + 256 + 32 + 1 = 549 bytes, padded to 552 for the 4-byte alignment of the ids.
static_assert(sizeof(clap_remote_controls_page) == 552);
static_assert(offsetof(clap_remote_controls_page, page_id) == 256);
static_assert(offsetof(clap_remote_controls_page, page_name) == 260);
static_assert(offsetof(clap_remote_controls_page, param_ids) == 516);
static_assert(offsetof(clap_remote_controls_page, is_for_preset) == 548);
static_assert(sizeof(clap_plugin_remote_controls) == 16);
static_assert(offsetof(clap_plugin_remote_controls, get) == 8);

// ---- Latency ("clap.latency") ------------------------------------------------------

inline constexpr char CLAP_EXT_LATENCY[] = "clap.latency";

struct clap_plugin_latency {
    // Samples of delay the plug-in adds; the host reads it again after clap_host_latency.changed.
    std::uint32_t(CLAP_ABI* get)(const clap_plugin* plugin);
};

struct clap_host_latency {
    void(CLAP_ABI* changed)(const clap_host* host);
};

// ---- Tail ("clap.tail") -----------------------------------------------------------------

inline constexpr char CLAP_EXT_TAIL[] = "clap.tail";

// get: samples of output after the input falls silent, latency included;
// INT32_MAX or more means an endless tail. Main or audio thread.
struct clap_plugin_tail {
    std::uint32_t(CLAP_ABI* get)(const clap_plugin* plugin);
};

// changed: the tail is to be read again. Audio thread.
struct clap_host_tail {
    void(CLAP_ABI* changed)(const clap_host* host);
};

// One function pointer each, so 8 bytes.
static_assert(sizeof(clap_plugin_tail) == 8);
static_assert(sizeof(clap_host_tail) == 8);

// ---- Gui ("clap.gui") ----------------------------------------------------------------

inline constexpr char CLAP_EXT_GUI[] = "clap.gui";

// Values of clap_window.api, telling which union member carries the handle.
inline constexpr char CLAP_WINDOW_API_WIN32[] = "win32";
inline constexpr char CLAP_WINDOW_API_COCOA[] = "cocoa";
inline constexpr char CLAP_WINDOW_API_X11[] = "x11";
inline constexpr char CLAP_WINDOW_API_WAYLAND[] = "wayland";

struct clap_window {
    // Names the union member to read, such as x11 when it is CLAP_WINDOW_API_X11.
    const char* api;
    union {
        void* cocoa;       // NSView*
        unsigned long x11; // X11 Window; narrower on Windows, where it is unused
        void* win32;       // HWND
        // Reads any pointer-sized handle without naming the platform.
        void* ptr;
    };
};

struct clap_gui_resize_hints {
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    // Relevant only with preserve_aspect_ratio set; a ratio such as 16 by 9.
    std::uint32_t aspect_ratio_width;
    std::uint32_t aspect_ratio_height;
};

struct clap_plugin_gui {
    bool(CLAP_ABI* is_api_supported)(const clap_plugin* plugin, const char* api, bool is_floating);
    bool(CLAP_ABI* get_preferred_api)(const clap_plugin* plugin, const char** api, bool* is_floating);
    // The editor is created before set_parent, set_transient or show can act on it.
    bool(CLAP_ABI* create)(const clap_plugin* plugin, const char* api, bool is_floating);
    void(CLAP_ABI* destroy)(const clap_plugin* plugin);
    bool(CLAP_ABI* set_scale)(const clap_plugin* plugin, double scale);
    bool(CLAP_ABI* get_size)(const clap_plugin* plugin, std::uint32_t* width, std::uint32_t* height);
    bool(CLAP_ABI* can_resize)(const clap_plugin* plugin);
    bool(CLAP_ABI* get_resize_hints)(const clap_plugin* plugin, clap_gui_resize_hints* hints);
    // Rewrites width and height in place to the nearest size the editor accepts.
    bool(CLAP_ABI* adjust_size)(const clap_plugin* plugin, std::uint32_t* width, std::uint32_t* height);
    bool(CLAP_ABI* set_size)(const clap_plugin* plugin, std::uint32_t width, std::uint32_t height);
    bool(CLAP_ABI* set_parent)(const clap_plugin* plugin, const clap_window* window);
    bool(CLAP_ABI* set_transient)(const clap_plugin* plugin, const clap_window* window);
    void(CLAP_ABI* suggest_title)(const clap_plugin* plugin, const char* title);
    bool(CLAP_ABI* show)(const clap_plugin* plugin);
    bool(CLAP_ABI* hide)(const clap_plugin* plugin);
};

// What the host offers its plug-in's editor; closed tells it the editor's
// window went away on its own.
struct clap_host_gui {
    void(CLAP_ABI* resize_hints_changed)(const clap_host* host);
    // Asks the host to resize the editor's window to width by height.
    bool(CLAP_ABI* request_resize)(const clap_host* host, std::uint32_t width, std::uint32_t height);
    bool(CLAP_ABI* request_show)(const clap_host* host);
    bool(CLAP_ABI* request_hide)(const clap_host* host);
    void(CLAP_ABI* closed)(const clap_host* host, bool was_destroyed);
};

// ---- Web view ("clap.webview/3") -----------------------------------------------------

inline constexpr char CLAP_EXT_WEBVIEW[] = "clap.webview/3";
// The gui api name under which the host shows the page itself.
inline constexpr char CLAP_WINDOW_API_WEBVIEW[] = "webview";

struct clap_plugin_webview {
    // The page's address written into uri; returns its length, below 1 on error.
    std::int32_t(CLAP_ABI* get_uri)(const clap_plugin* plugin, char* uri, std::uint32_t uri_capacity);
    // Writes the resource for path into target and its type into mime, using at most mime_capacity
    // bytes.
    bool(CLAP_ABI* get_resource)(const clap_plugin* plugin, const char* path, char* mime,
                                 std::uint32_t mime_capacity, const clap_ostream* target);
    // A message from the page; clap_host_webview.send carries messages the other way.
    bool(CLAP_ABI* receive)(const clap_plugin* plugin, const void* buffer, std::uint32_t size);
};

struct clap_host_webview {
    bool(CLAP_ABI* send)(const clap_host* host, const void* buffer, std::uint32_t size);
};

// ---- Timer support ("clap.timer-support") -------------------------------------------

inline constexpr char CLAP_EXT_TIMER_SUPPORT[] = "clap.timer-support";

struct clap_plugin_timer_support {
    // timer_id is the id register_timer wrote.
    void(CLAP_ABI* on_timer)(const clap_plugin* plugin, clap_id timer_id);
};

// Main thread; register_timer writes the new timer's id.
struct clap_host_timer_support {
    // period_ms is the interval between calls to on_timer.
    bool(CLAP_ABI* register_timer)(const clap_host* host, std::uint32_t period_ms, clap_id* timer_id);
    bool(CLAP_ABI* unregister_timer)(const clap_host* host, clap_id timer_id);
};

// ---- File descriptor watching ("clap.posix-fd-support") ---------------------------

inline constexpr char CLAP_EXT_POSIX_FD_SUPPORT[] = "clap.posix-fd-support";

using clap_posix_fd_flags = std::uint32_t;
// Combinable bits; 5 watches a descriptor for reading and errors.
inline constexpr clap_posix_fd_flags CLAP_POSIX_FD_READ = 1u << 0;
inline constexpr clap_posix_fd_flags CLAP_POSIX_FD_WRITE = 1u << 1;
inline constexpr clap_posix_fd_flags CLAP_POSIX_FD_ERROR = 1u << 2;

struct clap_plugin_posix_fd_support {
    // flags tells which of the watched conditions are met.
    void(CLAP_ABI* on_fd)(const clap_plugin* plugin, int fd, clap_posix_fd_flags flags);
};

// Main thread; the host calls on_fd on the main thread when a watched
// descriptor is ready.
struct clap_host_posix_fd_support {
    bool(CLAP_ABI* register_fd)(const clap_host* host, int fd, clap_posix_fd_flags flags);
    // Replaces the flags registered for fd.
    bool(CLAP_ABI* modify_fd)(const clap_host* host, int fd, clap_posix_fd_flags flags);
    bool(CLAP_ABI* unregister_fd)(const clap_host* host, int fd);
};

// ---- Logging ("clap.log") ----------------------------------------------------------

inline constexpr char CLAP_EXT_LOG[] = "clap.log";

using clap_log_severity = std::int32_t;
// The one severity this header declares.
inline constexpr clap_log_severity CLAP_LOG_ERROR = 3;

// Any thread.
struct clap_host_log {
    void(CLAP_ABI* log)(const clap_host* host, clap_log_severity severity, const char* msg);
};

// ---- Layout checks ---------------------------------------------------------------------

static_assert(sizeof(void*) == 8, "the layout below is the 64-bit one");
// Each bool member takes one byte, which the offsets of the members after it assume.
static_assert(sizeof(bool) == 1);

static_assert(sizeof(clap_version) == 12);
// The 8-byte ctx comes first, so the function pointer is at 8.
static_assert(sizeof(clap_istream) == 16 && offsetof(clap_istream, read) == 8);
static_assert(sizeof(clap_ostream) == 16 && offsetof(clap_ostream, write) == 8);

// size, time, space_id, type and flags at 0, 4, 8, 10 and 12 fill 16 bytes with no padding.
static_assert(sizeof(clap_event_header) == 16);
static_assert(offsetof(clap_event_header, time) == 4);
static_assert(offsetof(clap_event_header, space_id) == 8);
static_assert(offsetof(clap_event_header, type) == 10);
static_assert(offsetof(clap_event_header, flags) == 12);

static_assert(sizeof(clap_event_note) == 40);
static_assert(offsetof(clap_event_note, note_id) == 16);
static_assert(offsetof(clap_event_note, port_index) == 20);
static_assert(offsetof(clap_event_note, channel) == 22);
static_assert(offsetof(clap_event_note, key) == 24);
static_assert(offsetof(clap_event_note, velocity) == 32);

static_assert(sizeof(clap_event_note_expression) == 40);
static_assert(offsetof(clap_event_note_expression, note_id) == 20);
static_assert(offsetof(clap_event_note_expression, key) == 28);
static_assert(offsetof(clap_event_note_expression, value) == 32);

// 4 bytes of padding after param_id and 6 after key make 56 rather than 46 bytes.
static_assert(sizeof(clap_event_param_value) == 56);
static_assert(offsetof(clap_event_param_value, param_id) == 16);
static_assert(offsetof(clap_event_param_value, cookie) == 24);
static_assert(offsetof(clap_event_param_value, note_id) == 32);
static_assert(offsetof(clap_event_param_value, port_index) == 36);
static_assert(offsetof(clap_event_param_value, channel) == 38);
static_assert(offsetof(clap_event_param_value, key) == 40);
static_assert(offsetof(clap_event_param_value, value) == 48);

static_assert(sizeof(clap_event_param_gesture) == 20);
static_assert(offsetof(clap_event_param_gesture, param_id) == 16);

// data starts right after the 2-byte port_index, at 18.
static_assert(sizeof(clap_event_midi) == 24);
static_assert(offsetof(clap_event_midi, port_index) == 16);
static_assert(offsetof(clap_event_midi, data) == 18);

static_assert(sizeof(clap_input_events) == 24);
static_assert(offsetof(clap_input_events, size) == 8);
static_assert(offsetof(clap_input_events, get) == 16);
static_assert(sizeof(clap_output_events) == 16);
static_assert(offsetof(clap_output_events, try_push) == 8);

static_assert(sizeof(clap_audio_buffer) == 32);
static_assert(offsetof(clap_audio_buffer, data64) == 8);
static_assert(offsetof(clap_audio_buffer, channel_count) == 16);
static_assert(offsetof(clap_audio_buffer, latency) == 20);
static_assert(offsetof(clap_audio_buffer, constant_mask) == 24);

// 4 bytes of padding after frames_count align transport to 16; the eight 8-byte slots after it end
// at 64.
static_assert(sizeof(clap_process) == 64);
static_assert(offsetof(clap_process, frames_count) == 8);
static_assert(offsetof(clap_process, transport) == 16);
static_assert(offsetof(clap_process, audio_inputs) == 24);
static_assert(offsetof(clap_process, audio_outputs) == 32);
static_assert(offsetof(clap_process, audio_inputs_count) == 40);
static_assert(offsetof(clap_process, audio_outputs_count) == 44);
static_assert(offsetof(clap_process, in_events) == 48);
static_assert(offsetof(clap_process, out_events) == 56);

// Eleven 8-byte slots: the padded 16-byte version block, then nine pointers.
static_assert(sizeof(clap_host) == 88);
static_assert(offsetof(clap_host, host_data) == 16);
static_assert(offsetof(clap_host, name) == 24);
static_assert(offsetof(clap_host, version) == 48);
static_assert(offsetof(clap_host, get_extension) == 56);
static_assert(offsetof(clap_host, request_restart) == 64);
static_assert(offsetof(clap_host, request_process) == 72);
static_assert(offsetof(clap_host, request_callback) == 80);

static_assert(sizeof(clap_plugin_descriptor) == 88);
static_assert(offsetof(clap_plugin_descriptor, id) == 16);
static_assert(offsetof(clap_plugin_descriptor, name) == 24);
static_assert(offsetof(clap_plugin_descriptor, vendor) == 32);
static_assert(offsetof(clap_plugin_descriptor, url) == 40);
static_assert(offsetof(clap_plugin_descriptor, manual_url) == 48);
static_assert(offsetof(clap_plugin_descriptor, support_url) == 56);
static_assert(offsetof(clap_plugin_descriptor, version) == 64);
static_assert(offsetof(clap_plugin_descriptor, description) == 72);
static_assert(offsetof(clap_plugin_descriptor, features) == 80);

// Twelve pointers of 8 bytes each.
static_assert(sizeof(clap_plugin) == 96);
static_assert(offsetof(clap_plugin, plugin_data) == 8);
static_assert(offsetof(clap_plugin, init) == 16);
static_assert(offsetof(clap_plugin, destroy) == 24);
static_assert(offsetof(clap_plugin, activate) == 32);
static_assert(offsetof(clap_plugin, deactivate) == 40);
static_assert(offsetof(clap_plugin, start_processing) == 48);
static_assert(offsetof(clap_plugin, stop_processing) == 56);
static_assert(offsetof(clap_plugin, reset) == 64);
static_assert(offsetof(clap_plugin, process) == 72);
static_assert(offsetof(clap_plugin, get_extension) == 80);
static_assert(offsetof(clap_plugin, on_main_thread) == 88);

// A padded 16-byte version, then three function pointers.
static_assert(sizeof(clap_plugin_entry) == 40);
static_assert(offsetof(clap_plugin_entry, init) == 16);
static_assert(offsetof(clap_plugin_entry, deinit) == 24);
static_assert(offsetof(clap_plugin_entry, get_factory) == 32);

static_assert(sizeof(clap_plugin_factory) == 24);
static_assert(offsetof(clap_plugin_factory, get_plugin_descriptor) == 8);
static_assert(offsetof(clap_plugin_factory, create_plugin) == 16);

static_assert(sizeof(clap_param_info) == 1320);
static_assert(offsetof(clap_param_info, flags) == 4);
static_assert(offsetof(clap_param_info, cookie) == 8);
static_assert(offsetof(clap_param_info, name) == 16);
static_assert(offsetof(clap_param_info, module) == 272);
static_assert(offsetof(clap_param_info, min_value) == 1296);
static_assert(offsetof(clap_param_info, max_value) == 1304);
static_assert(offsetof(clap_param_info, default_value) == 1312);

static_assert(sizeof(clap_plugin_params) == 48);
static_assert(offsetof(clap_plugin_params, text_to_value) == 32);
static_assert(offsetof(clap_plugin_params, flush) == 40);
static_assert(sizeof(clap_host_params) == 24);
static_assert(offsetof(clap_host_params, request_flush) == 16);

// A pointer at 272 after 4 bytes of padding, then a 4-byte in_place_pair, padded from 284 to 288.
static_assert(sizeof(clap_audio_port_info) == 288);
static_assert(offsetof(clap_audio_port_info, name) == 4);
static_assert(offsetof(clap_audio_port_info, flags) == 260);
static_assert(offsetof(clap_audio_port_info, channel_count) == 264);
static_assert(offsetof(clap_audio_port_info, port_type) == 272);
static_assert(offsetof(clap_audio_port_info, in_place_pair) == 280);
static_assert(sizeof(clap_plugin_audio_ports) == 16);

static_assert(sizeof(clap_note_port_info) == 268);
static_assert(offsetof(clap_note_port_info, supported_dialects) == 4);
static_assert(offsetof(clap_note_port_info, preferred_dialect) == 8);
static_assert(offsetof(clap_note_port_info, name) == 12);
static_assert(sizeof(clap_plugin_note_ports) == 16);

static_assert(sizeof(clap_plugin_state) == 16);
static_assert(sizeof(clap_plugin_latency) == 8);
static_assert(sizeof(clap_host_latency) == 8);

// api at 0 and the pointer-sized union at 8, whatever width x11 has.
static_assert(sizeof(clap_window) == 16);
static_assert(offsetof(clap_window, win32) == 8);
static_assert(sizeof(clap_gui_resize_hints) == 12);
static_assert(offsetof(clap_gui_resize_hints, aspect_ratio_width) == 4);
static_assert(offsetof(clap_gui_resize_hints, aspect_ratio_height) == 8);
// Fifteen function pointers; set_parent is the eleventh at 80 and hide the fifteenth at 112.
static_assert(sizeof(clap_plugin_gui) == 15 * sizeof(void*));
static_assert(offsetof(clap_plugin_gui, set_parent) == 80);
static_assert(offsetof(clap_plugin_gui, hide) == 112);

static_assert(sizeof(clap_plugin_webview) == 24);
static_assert(offsetof(clap_plugin_webview, receive) == 16);
static_assert(sizeof(clap_host_webview) == 8);

// Five function pointers, closed being the last at 32.
static_assert(sizeof(clap_host_gui) == 40);
static_assert(offsetof(clap_host_gui, closed) == 32);
static_assert(sizeof(clap_plugin_posix_fd_support) == 8);
static_assert(sizeof(clap_host_posix_fd_support) == 24);
static_assert(offsetof(clap_host_posix_fd_support, unregister_fd) == 16);
static_assert(sizeof(clap_plugin_timer_support) == 8);
static_assert(sizeof(clap_host_log) == 8);
// register_timer at 0 and unregister_timer at 8.
static_assert(sizeof(clap_host_timer_support) == 16);
static_assert(offsetof(clap_host_timer_support, unregister_timer) == 8);

} // namespace zelvane
