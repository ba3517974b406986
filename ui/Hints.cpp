/*
 * Holds every control's hint text, in Spanish and English, in one table keyed by ID, and turns a
 * row into a bilingual tooltip. hint and compactHint look a row up with a linear search and pick
 * either the large-strip texts or the compact ones. They pass the texts through tipFor, which
 * appends the right-drag listen note when listenTargetOf gives the control a listen target.
 * keyWithoutInputHint composes two hints, the missing-key note and a KEY switch's own, one
 * language at a time. The table and notes are constant, so calls share no changing state and may
 * come in any order.
 */
#include "Hints.h"

#include "ListenKnob.h"
#include "Texts.h"

#include <string>

namespace ui {
namespace {

// One row of kHints. Nothing rejects two rows with the same id, and find returns the first of
// them. The compact fields default to nullptr, so most rows list only three strings.
struct HintRow
{
    // The parameter ID or component ID. find compares it by content through std::string_view, not
    // by pointer.
    const char* id;
    // Spanish text of the large strip's hint, passed to tip as its first text.
    const char* es;   // UTF-8
    // English counterpart, passed to tip as its second text.
    const char* en;
    // When it is non-null, compactHint uses this pair instead of es and en; when it is null, the
    // compact view shows the large strip's hint. Every row that sets it also sets compactEn, which
    // compactHint depends on because it tests only this field.
    const char* compactEs = nullptr;   // the compact view's, where it differs
    // English half of the compact pair; it is read only when compactEs is set.
    const char* compactEn = nullptr;
};

// Parameters in the order of the parameter table (INPUT's LEARN beside INPUT),
// then the other controls.
const HintRow kHints[] = {
    { "input",
      "Ganancia de entrada.",
      "Input gain." },
    { "learn",
      "MEDIR: con la pista sonando, un clic mide durante 6 s la sonoridad antes de INPUT y ajusta INPUT para "
      "que la pista quede a −18 LUFS, el nivel de trabajo de la consola. Se deshace de una vez. Otro clic "
      "cancela.",
      "LEARN: with the track playing, one click measures the loudness before INPUT for 6 s and sets INPUT so "
      "that the track sits at −18 LUFS, the console's working level. One undo step. Another click cancels." },
    { "output",
      "Ganancia de salida.",
      "Output gain.",
      "Ganancia de salida. Con LEVEL MATCH encendido, ajusta sobre el nivel ya compensado.",
      "Output gain. With LEVEL MATCH on, it trims the already matched level." },
    { "polarity",
      "Invierte la polaridad (180°).",
      "Inverts polarity (180°).",
      "Invierte la polaridad (fase 180°). Útil con micros que se cancelan entre sí.",
      "Inverts polarity (180° phase). Useful with mics that cancel each other." },
    { "mono",
      "Procesa solo el canal izquierdo y lo saca por los dos.",
      "Processes only the left channel and sends it to both outputs." },
    { "console",
      "Emulación de consola: satura como una consola después del EQ y la dinámica (armónicos impares) y "
      "suma un bus muy leve. Apagado, Vovuza es transparente.",
      "Console emulation: saturates like a console after the EQ and dynamics (odd harmonics) and adds a "
      "very light bus. Off, Vovuza is transparent." },
    { "drive",
      "Cuánto satura CONSOLE: 0 dB casi limpio, 12 dB sutil, 36 dB muy saturado. Compensa el nivel: "
      "cambia el color, no el volumen.",
      "How much CONSOLE saturates: 0 dB almost clean, 12 dB subtle, 36 dB heavily saturated. Level is "
      "compensated: changes the colour, not the volume." },
    { "hpf",
      "Paso alto (18 dB/oct): a la izquierda del todo, OFF.",
      "High-pass (18 dB/oct): fully left is OFF.",
      "Filtro paso alto: quita graves por debajo de la frecuencia. A la izquierda del todo, OFF (fuera "
      "del camino de la señal).",
      "High-pass filter: removes lows below the frequency. Fully left is OFF (out of the signal path)." },
    { "lpf",
      "Paso bajo (12 dB/oct): a la izquierda del todo, OFF.",
      "Low-pass (12 dB/oct): fully left is OFF." },
    { "lf_gain",
      "Ganancia de LF (graves).",
      "LF gain (lows).",
      "Graves: realza o recorta la banda LF (100 Hz por defecto; su frecuencia está en la tira grande). "
      "Doble clic: 0 dB.",
      "Lows: boosts or cuts the LF band (100 Hz by default; its frequency is in the large strip). "
      "Double-click: 0 dB." },
    { "lf_freq",
      "Frecuencia de LF.",
      "LF frequency." },
    { "lf_bell",
      "LF en campana en vez de shelf.",
      "LF as a bell instead of a shelf.",
      "Forma de LOW: SHELF sube o baja todo lo que queda por debajo; BELL, solo una campana alrededor "
      "de la frecuencia.",
      "LOW shape: SHELF raises or lowers everything below; BELL, only a bell around the frequency." },
    { "lmf_gain",
      "Ganancia de LMF (medios graves).",
      "LMF gain (low mids)." },
    { "lmf_freq",
      "Frecuencia de LMF.",
      "LMF frequency." },
    { "lmf_q",
      "Anchura de LMF (Q proporcional).",
      "LMF width (proportional Q)." },
    { "lmf_div3",
      "Divide por 3 la frecuencia de LMF (medios graves).",
      "Divides the LMF frequency by 3 (low mids)." },
    { "hmf_gain",
      "Ganancia de HMF (medios altos).",
      "HMF gain (high mids)." },
    { "hmf_freq",
      "Frecuencia de HMF.",
      "HMF frequency." },
    { "hmf_q",
      "Anchura de HMF (Q proporcional: se estrecha al subir la ganancia).",
      "HMF width (proportional Q: narrows as gain rises)." },
    { "hmf_mul3",
      "Multiplica por 3 la frecuencia de HMF (hasta ~21 kHz).",
      "Multiplies the HMF frequency by 3 (up to ~21 kHz)." },
    { "hf_gain",
      "Ganancia de HF (agudos).",
      "HF gain (highs).",
      "Agudos: realza o recorta la banda HF (8 kHz por defecto; su frecuencia está en la tira grande). "
      "Doble clic: 0 dB.",
      "Highs: boosts or cuts the HF band (8 kHz by default; its frequency is in the large strip). "
      "Double-click: 0 dB." },
    { "hf_freq",
      "Frecuencia de HF.",
      "HF frequency." },
    { "hf_bell",
      "HF en campana en vez de shelf.",
      "HF as a bell instead of a shelf.",
      "Forma de HIGH: SHELF sube o baja todo lo que queda por encima; BELL, solo una campana alrededor "
      "de la frecuencia.",
      "HIGH shape: SHELF raises or lowers everything above; BELL, only a bell around the frequency." },
    { "eq_on",
      "Enciende el EQ y los filtros.",
      "Turns the EQ and filters on." },
    { "dyn_before_eq",
      "Pone la dinámica antes del EQ.",
      "Puts the dynamics before the EQ." },
    { "sc_int",
      "El EQ pasa al sidechain del compresor: comprime según el EQ sin cambiar el sonido (de-esser).",
      "The EQ moves to the compressor sidechain: compresses by the EQ without changing the tone "
      "(de-esser)." },
    { "gate_on",
      "Enciende la puerta / expansor.",
      "Turns the gate / expander on." },
    { "gate_thresh",
      "Umbral de la puerta en dBFS: por debajo, la señal baja lo que diga RANGE.",
      "Gate threshold in dBFS: below it, the signal drops by RANGE." },
    { "gate_range",
      "Cuánto baja la señal con la puerta cerrada (dB reales).",
      "How much the signal drops with the gate closed (real dB)." },
    { "gate_release",
      "Lo que tarda la puerta en cerrar.",
      "How long the gate takes to close." },
    { "gate_hyst",
      "Histéresis: la puerta cierra estos dB por debajo del umbral, para que no tartamudee.",
      "Hysteresis: the gate closes this many dB below the threshold, so it does not chatter." },
    { "gate_fast",
      "Ataque rápido de la puerta (0,1 ms): abre al instante, para baterías.",
      "Fast gate attack (0.1 ms): opens instantly, for drums." },
    { "tr_attack",
      "Transitorios: positivo realza el golpe, negativo lo suaviza.",
      "Transients: positive emphasises the hit, negative softens it.",
      "Ataque: positivo realza el golpe de cada nota; negativo lo suaviza y conserva el cuerpo. No "
      "depende del nivel.",
      "Attack: positive emphasises the hit of each note; negative softens it and keeps the body. "
      "Level-independent." },
    { "tr_sustain",
      "Transitorios: positivo alarga la cola, negativo la acorta.",
      "Transients: positive lengthens the tail, negative shortens it.",
      "Sustain: positivo alarga la cola de cada nota; negativo la acorta, más seco.",
      "Sustain: positive lengthens the tail of each note; negative shortens it, drier." },
    { "tr_shape",
      "Forma del golpe: SHARP inmediata, NATURAL rápida y limpia, ROUND más redonda.",
      "Hit shape: SHARP instant, NATURAL fast and clean, ROUND rounder." },
    { "focus",
      "Qué escucha el detector de transitorios: todo, graves (bombo), medios (caja) o agudos (clic, "
      "charles).",
      "What the transient detector listens to: everything, lows (kick), mids (snare) or highs (click, "
      "hi-hats)." },
    { "comp_on",
      "Enciende el compresor.",
      "Turns the compressor on." },
    { "comp_channel",
      "Compresor feed-forward (para grabar); apagado, feedback como la consola.",
      "Feed-forward compressor (for tracking); off, feedback like the console." },
    { "comp_ratio",
      "Ratio de compresión.",
      "Compression ratio." },
    { "comp_thresh",
      "Umbral del compresor en dBFS.",
      "Compressor threshold in dBFS." },
    { "comp_release",
      "Liberación del compresor (con AUTO, depende del programa).",
      "Compressor release (with AUTO, program dependent)." },
    { "comp_auto",
      "Liberación automática, según el programa.",
      "Automatic, program-dependent release." },
    { "comp_slow",
      "Ataque lento: deja pasar más el golpe.",
      "Slow attack: lets more of the hit through." },
    { "comp_mix",
      "Mezcla con la señal sin comprimir (compresión en paralelo).",
      "Blend with the uncompressed signal (parallel compression)." },
    { "comp_link",
      "Enlace estéreo: 100 % los dos canales comprimen igual.",
      "Stereo link: at 100 % both channels compress the same." },
    { "comp_hpsc",
      "Paso alto en el sidechain: los graves no hacen comprimir.",
      "High-pass in the sidechain: lows do not trigger compression." },
    { "comp_makeup",
      "Compensación de nivel automática.",
      "Automatic makeup gain." },
    { "bypass",
      "Deja pasar la señal sin procesar. La latencia se mantiene, así que puedes comparar sin saltos.",
      "Passes the signal unprocessed. Latency is kept, so you can compare without jumps." },
    { "level_match",
      "Conserva el nivel percibido: compensa sola la sonoridad que añade o quita Vovuza. Comparas el "
      "carácter, no el volumen.",
      "Preserves perceived level: automatically compensates the loudness Vovuza adds or removes. You "
      "compare character, not volume." },
    { "delta",
      "Escucha solo lo que Vovuza cambia (salida menos entrada). No lo dejes puesto al exportar.",
      "Listen only to what Vovuza changes (output minus input). Do not leave it on when exporting." },
    { "guard",
      "Limitador de seguridad: un techo fijo a 0 dB al final de todo. Encendido no hace nada mientras "
      "no te pases.",
      "Safety limiter: a fixed 0 dB ceiling at the very end. While on, it does nothing unless you go "
      "over." },
    { "gate_key",
      "KEY: la puerta escucha la entrada Key (otra pista que el host envía al sidechain de Vovuza) en vez de "
      "esta pista: abre mientras suena la otra.",
      "KEY: the gate listens to the Key input (another track the host sends to Vovuza's sidechain) instead "
      "of this track: it opens while that one plays." },
    { "comp_key",
      "KEY: el compresor escucha la entrada Key (otra pista que el host envía al sidechain de Vovuza) en vez "
      "de esta pista, y baja esta mientras suena la otra (ducking). HPSC sigue actuando; SC INT no cambia la "
      "Key.",
      "KEY: the compressor listens to the Key input (another track the host sends to Vovuza's sidechain) "
      "instead of this track, and turns this one down while that one plays (ducking). HPSC still applies; "
      "SC INT does not change the key." },
    { "key_missing",
      "No hay ninguna entrada Key conectada: mientras el host no envíe nada a la entrada Key de Vovuza, esta "
      "etapa escucha su propia pista.",
      "No key input is connected: until the host sends something to Vovuza's Key input, this stage listens "
      "to its own track." },
    { "eq_curve",
      "Lo que hace el EQ: la curva de los filtros y las cuatro bandas juntas (también las que solo se "
      "ven en la tira grande), de ±18 dB. Arrastra los círculos de LOW y HIGH: a los lados cambias la "
      "frecuencia y arriba o abajo la ganancia. Doble clic en un círculo: 0 dB. Arrastra un círculo con el "
      "botón derecho para escuchar su banda mientras lo mueves.",
      "What the EQ is doing: the curve of the filters and all four bands together (including those only "
      "shown in the large strip), ±18 dB. Drag the LOW and HIGH circles: sideways changes the "
      "frequency, up or down the gain. Double-click a circle: 0 dB. Right-drag a circle to listen to its "
      "band while you move it." },
    { "gate_listen",
      "LISTEN: oyes lo que oye el detector de la puerta (la Key con KEY encendido), al nivel al que le llega. "
      "Otro clic, o la luz ESCUCHA de la cabecera, lo apaga.",
      "LISTEN: you hear what the gate's detector hears (the key with KEY on), at the level it reaches it. "
      "Click again, or the LISTEN light in the header, to stop." },
    { "comp_listen",
      "LISTEN: oyes lo que oye el detector del compresor, después de HPSC, SC INT y KEY si están puestos, al "
      "nivel al que le llega. Otro clic, o la luz ESCUCHA de la cabecera, lo apaga.",
      "LISTEN: you hear what the compressor's detector hears, after HPSC, SC INT and KEY where they are "
      "set, at the level it reaches it. Click again, or the LISTEN light in the header, to stop." },
    { "listen",
      "Estás escuchando una banda o un detector, no la salida de Vovuza. Un clic vuelve a la salida.",
      "You are listening to a band or a detector, not Vovuza's output. Click to go back to the output." },
    { "comp",
      "Compresor en una perilla: baja el umbral (0 a −20 dB) y sube el ratio (1,5:1 a 4:1) a la vez, "
      "con compensación de nivel automática. En la tira grande se ajusta cada mando.",
      "One-knob compressor: lowers the threshold (0 to −20 dB) and raises the ratio (1.5:1 to 4:1) "
      "together, with automatic makeup gain. The large strip has every control." },
    { "meters",
      "IN: pico de entrada. GR: lo que reduce el compresor. OUT: pico de salida. Un clic pone las "
      "lecturas a cero.",
      "IN: input peak. GR: compressor gain reduction. OUT: output peak. Click to reset the readings." },
    { "led_column",
      "Reducción de la puerta (G, lila) y del compresor (C, latón), en dB.",
      "Gate (G, lilac) and compressor (C, brass) gain reduction, in dB." },
    { "presets",
      "Presets: los tuyos, guardar y volver a los valores de inicio.",
      "Presets: your own, save, and back to the default settings." },
    { "undo",
      "Deshacer (Ctrl+Z).",
      "Undo (Ctrl+Z)." },
    { "redo",
      "Rehacer (Ctrl+Y).",
      "Redo (Ctrl+Y)." },
    { "a_b",
      "Compara dos ajustes completos del plugin: A y B.",
      "Compare two complete plugin settings: A and B." },
    { "copy",
      "Copia el ajuste actual al otro.",
      "Copy the current setting to the other one." },
    { "language",
      "Idioma: español / inglés.",
      "Language: Spanish / English." },
    { "hints",
      "Enciende o apaga estas ayudas. Ajuste fino: arrastra una perilla o un círculo del EQ con Mayús (o "
      "Ctrl) pulsada, o gira la rueda con Mayús, y se mueve diez veces más despacio.",
      "Turn these hints on or off. Fine adjustment: drag a knob or an EQ circle with Shift (or Ctrl) "
      "held, or turn the wheel with Shift, and it moves a tenth as fast." },
};

// What holding an EQ knob with the right button plays, said after the hint of
// every knob that listens (ui::listenTargetOf): the filters' and the bands'.
struct ListenNote
{
    // Spanish sentence appended, after one space, to a listening knob's Spanish hint.
    const char* es;   // UTF-8
    // English sentence appended in the same way to the English hint.
    const char* en;
};
// Note for knobs whose listen target is hpf or lpf: what is heard is what the filter takes out.
const ListenNote kFilterListen { "Arrástrala con el botón derecho para oír lo que quita el filtro mientras la giras.",
                                 "Right-drag it to hear what the filter removes while you turn it." };
// Note for every other listen target: the band is heard on its own.
const ListenNote kBandListen { "Arrástrala con el botón derecho para oír su banda sola mientras la giras.",
                               "Right-drag it to hear its band on its own while you turn it." };

// Linear scan over kHints that compares text, so an ID passed as a view into a longer buffer still
// matches. It returns a pointer into the static table, which stays valid for the program's whole
// life.
const HintRow* find(std::string_view id)
{
    // The first match wins, so a repeated id shadows any later row with the same id.
    for (const auto& row : kHints)
        if (id == row.id)
            return &row;
    // An unknown ID gives nullptr: hint and compactHint assert on it, while hasHint simply reports
    // it.
    return nullptr;
}

// A hint, with the listen gesture where the control's knob has it.
juce::String tipFor(std::string_view id, const char* es, const char* en)
{
    using vaz::ListenTarget;
    // The listen target is looked up by the same id as the hint, so the note appears only when the
    // row's id equals the ID that listenTargetOf knows the knob by.
    const auto band = listenTargetOf(id);
    // Controls without a listen target get their two texts unchanged.
    if (band == ListenTarget::none)
        return tip(es, en);
    // Both filter targets share one note; any other target is treated as a band.
    const auto& note = band == ListenTarget::hpf || band == ListenTarget::lpf ? kFilterListen : kBandListen;
    // Each language gets its own note after a space; for example, an hpf knob's English text is
    // its hint followed by "Right-drag it to hear what the filter removes while you turn it." The
    // std::string temporaries live until the end of the full expression, so the c_str pointers
    // stay valid for the whole tip call.
    return tip((std::string(es) + " " + note.es).c_str(), (std::string(en) + " " + note.en).c_str());
}

} // namespace

// The large strip's hint, which is also the hint of a control that exists in only one view.
juce::String hint(std::string_view id)
{
    const auto* row = find(id);
    // An unknown id stops debug builds here. Release builds fall through to an empty string.
    jassert(row != nullptr);
    // Goes through tipFor, so a listening knob's hint carries the listen note in this view too.
    return row != nullptr ? tipFor(id, row->es, row->en) : juce::String();
}

// Same lookup as hint, but it prefers the compact texts. For example, "output" gives its LEVEL
// MATCH sentence here, but only "Output gain." from hint.
juce::String compactHint(std::string_view id)
{
    const auto* row = find(id);
    jassert(row != nullptr);
    // Release builds give an empty string for an unknown id, as hint does.
    if (row == nullptr)
        return {};
    // Only compactEs is tested. A row without it, such as "input", yields exactly what hint would,
    // including any listen note.
    return row->compactEs != nullptr ? tipFor(id, row->compactEs, row->compactEn) : tipFor(id, row->es, row->en);
}

// Checks for a row without asserting, for callers that probe IDs that may have no row.
bool hasHint(std::string_view id) { return find(id) != nullptr; }

// Builds the bilingual tooltip by hand rather than through tip, because each language must carry
// the missing-key note and the switch's hint together. The Spanish halves are joined by a newline,
// then comes tipSeparator, then the English halves joined the same way.
juce::String keyWithoutInputHint(std::string_view id)
{
    // Both values are complete bilingual tooltips. tipHalf with false takes the Spanish part and
    // with true the English part, matching how LangTooltipWindow calls it with langEn().
    const auto missing = hint("key_missing");
    // An id without a row asserts inside hint. In release builds each half then holds only the
    // missing-key note followed by an empty line.
    const auto own = hint(id);
    return tipHalf(missing, false) + "\n" + tipHalf(own, false) + juce::String::charToString(tipSeparator)
         + tipHalf(missing, true) + "\n" + tipHalf(own, true);
}

} // namespace ui
