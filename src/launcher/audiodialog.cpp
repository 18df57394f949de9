// audiodialog.cpp -- the Audio dialog (126): speech and effects volume sliders with a test sound
// while they move, the effects bank's sample rate, stereo or mono.
#include "launcher/setupdialogs.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "audio/audio.h"
#include "audio/channels.h"
#include "base/settingsfile.h"
#include "base/switches.h"
#include "launcher/dialogkit.h"
#include "menus/menus.h"
#include "platform/ui/controls.h"

namespace {

// Control IDs of the two sliders, their labels and value texts, and the radio buttons; SLIDERS,
// TIPS and RATES refer to these.
constexpr int32_t ID_SPEECH_SLIDER = 1054;
constexpr int32_t ID_EFFECTS_SLIDER = 1055;
constexpr int32_t ID_SPEECH_LABEL = 1057;
constexpr int32_t ID_EFFECTS_LABEL = 1059;
constexpr int32_t ID_SPEECH_VALUE = 1079;
constexpr int32_t ID_EFFECTS_VALUE = 1080;
constexpr int32_t ID_RATE_22C = 1009;
constexpr int32_t ID_RATE_11C = 1010;
constexpr int32_t ID_RATE_11K = 1011;
constexpr int32_t ID_STEREO = 1012;
constexpr int32_t ID_MONO = 1013;

// Slider positions: -16 (off) .. 15 (full); a stored volume byte v shows at v x 32 / 256 - 16.
constexpr int32_t SLIDER_MIN = -16;
constexpr int32_t SLIDER_MAX = 15;
// A stored 248 shows at position 15, which the value text calls Max.
constexpr int32_t DEFAULT_VOLUME = 248;

// Scroll plays these while the matching slider moves, so each slider is heard at the volume it
// would save.
constexpr const char* SPEECH_TEST_SOUND = "sounds/becareful.wav";
constexpr const char* EFFECTS_TEST_SOUND = "sounds/clicksound.wav";

// Ties a slider to its value text, its key in the "Audio" section and its test sound; Open and
// Scroll walk this table.
struct Slider {
    int32_t slider, value;
    const char* key;
    const char* testSound;
};
constexpr Slider SLIDERS[] = {
    {ID_SPEECH_SLIDER, ID_SPEECH_VALUE, "SpeechVolume", SPEECH_TEST_SOUND},
    {ID_EFFECTS_SLIDER, ID_EFFECTS_VALUE, "EffectsVolume", EFFECTS_TEST_SOUND},
};

// Tooltip texts that Open attaches to the dialog's controls through DialogAddTooltips.
constexpr DialogTip TIPS[] = {
    {ID_STEREO, "Stereo sound."},
    {ID_MONO, "Mono sound; may increase game performance."},
    {ID_RATE_22C, "Highest quality."},
    {ID_RATE_11C, "Medium quality."},
    {ID_RATE_11K, "Medium quality; may increase game performance for large RAM machines."},
    {ID_SPEECH_SLIDER, "Speech volume."},
    {ID_SPEECH_LABEL, "Speech volume."},
    {ID_SPEECH_VALUE, "Speech volume."},
    {ID_EFFECTS_SLIDER, "Sound effects volume."},
    {ID_EFFECTS_LABEL, "Sound effects volume."},
    {ID_EFFECTS_VALUE, "Sound effects volume."},
};

// The rate buttons and the bank each needs (SoundBankPresence's mask).
struct RateButton {
    int32_t id;
    uint32_t bank;
    const char* text;   // "SampleRate"
};
constexpr RateButton RATES[] = {
    {ID_RATE_22C, SOUND_BANK_22C, "22khz"},
    {ID_RATE_11C, SOUND_BANK_11C, "11khz"},
    {ID_RATE_11K, SOUND_BANK_11K, "11khz Uncompressed"},
};

// True while a slider's test sound plays (started by a move, stopped at the end of the move).
bool s_TestSoundPlaying = false;

// Integer division rounds down. 248 gives 7936 / 256 = 31, minus 16 = 15. 128 gives 0 (Norm), and
// 0 gives -16 (Off).
int32_t PositionOf(int32_t volume) { return volume * 32 / 256 - 16; }
// The mapping used when saving: 15 gives 248, 0 gives 128 and -16 gives 0. So a stored 250 shows
// as 15 and comes back as 248 after OK.
int32_t VolumeOf(int32_t position) { return position * 8 + 128; }

// The ends and the centre are shown by name instead of by number. Any other position shows as a
// signed number such as -3.
void ShowValue(plat::Window* dialog, int32_t id, int32_t position)
{
    char text[16];
    if (position == 0)
        std::snprintf(text, sizeof text, "Norm");
    else if (position == SLIDER_MIN)
        std::snprintf(text, sizeof text, "Off");
    else if (position == SLIDER_MAX)
        std::snprintf(text, sizeof text, "Max");
    else
        std::snprintf(text, sizeof text, "%d", static_cast<int>(position));
    DialogSetText(dialog, id, text);
}

// Reads the trackbar's own position, so what is shown and saved is what the control holds after
// clamping to its range.
int32_t SliderPosition(plat::Window* dialog, int32_t id)
{
    return static_cast<int32_t>(plat::SendMessage(plat::GetDlgItem(dialog, id), plat::TBM_GETPOS, 0, 0));
}

void Open(plat::Window* dialog)
{
    plat::Window* tips = DialogOpenCommon(dialog);
    const std::string rate = ReadSettingString("Audio", "SampleRate", "22khz");
    // Any SampleRate other than "22khz" or "11khz" checks the uncompressed button. Likewise, any
    // Mode other than "stereo" checks mono.
    DialogSetCheck(dialog, rate == "22khz" ? ID_RATE_22C : rate == "11khz" ? ID_RATE_11C : ID_RATE_11K, true);
    const std::string mode = ReadSettingString("Audio", "Mode", "stereo");
    DialogSetCheck(dialog, mode == "stereo" ? ID_STEREO : ID_MONO, true);
    DialogAddTooltips(tips, dialog, TIPS);
    const uint32_t banks = SoundBankPresence(dialog);
    for (const RateButton& button : RATES) {
        // A rate whose bank bit is missing from SoundBankPresence's mask is greyed out.
        if ((banks & button.bank) == 0)
            DialogEnable(dialog, button.id, false);
    }
    for (const Slider& s : SLIDERS) {
        plat::Window* slider = plat::GetDlgItem(dialog, s.slider);
        // The stored byte is clamped to 0..255, with 248 as the value when the key is absent.
        const int32_t position = PositionOf(ReadSettingIntRange("Audio", s.key, DEFAULT_VOLUME, 0, 255));
        plat::SendMessage(slider, plat::TBM_SETRANGE, 1,
                          static_cast<intptr_t>(static_cast<uint16_t>(SLIDER_MIN)) | (SLIDER_MAX << 16));
        plat::SendMessage(slider, plat::TBM_SETTICFREQ, 16, 0);
        plat::SendMessage(slider, plat::TBM_SETPOS, 1, position);
        // The value text reads the position back from the control rather than using the computed
        // one.
        ShowValue(dialog, s.value, SliderPosition(dialog, s.slider));
    }
}

void Scroll(plat::Window* dialog, uintptr_t wParam, plat::Window* slider)
{
    // The low word of wParam carries the trackbar notification code.
    const int32_t code = static_cast<int32_t>(wParam & 0xFFFF);
    for (const Slider& s : SLIDERS) {
        // Only the slider whose window sent the message is handled; a message from any other
        // window matches no entry.
        if (plat::GetDlgItem(dialog, s.slider) != slider)
            continue;
        const int32_t position = SliderPosition(dialog, s.slider);
        // The end of a drag stops the test sound and clears the flag that ShowAudioDialog checks
        // after the dialog closes.
        if (code == plat::TB_ENDTRACK) {
            StopWaveFile();
            s_TestSoundPlaying = false;
        } else {
            // Started once; while it plays only its volume follows the slider.
            PlayWaveFile(s.testSound, 1, 1, VolumeByteToAttenuation(VolumeOf(position)), 0);
            s_TestSoundPlaying = true;
        }
        ShowValue(dialog, s.value, position);
    }
}

void Accept(plat::Window* dialog)
{
    const int32_t speech = SliderPosition(dialog, ID_SPEECH_SLIDER);
    const int32_t effects = SliderPosition(dialog, ID_EFFECTS_SLIDER);
    const char* rate = DialogIsChecked(dialog, ID_RATE_22C)   ? "22khz"
                       : DialogIsChecked(dialog, ID_RATE_11C) ? "11khz"
                                                              : "11khz Uncompressed";
    // &= does not short-circuit, so all four writes are attempted even after one fails. The result
    // is zero if any write returned zero.
    int32_t written = WriteSettingInt("Audio", "SpeechVolume", VolumeOf(speech));
    written &= WriteSettingInt("Audio", "EffectsVolume", VolumeOf(effects));
    written &= WriteSettingString("Audio", "SampleRate", rate);
    written &= WriteSettingString("Audio", "Mode", DialogIsChecked(dialog, ID_STEREO) ? "stereo" : "mono");
    // On failure nothing reaches the running audio and the dialog stays open.
    if (!written) {
        DialogShowSaveFailure(dialog, SettingsFilePath());
        return;
    }
    // The volume steps take slider positions, not the saved bytes.
    SetEffectsVolumeStep(effects);
    SetSpeechVolumeStep(speech);
    // The mode takes effect at once; a new rate when the banks are next loaded.
    const std::string mode = ReadSettingString("Audio", "Mode", "stereo");
    // Reads back the mode just written; a value that is neither word leaves g_CommandLine.stereo
    // unchanged.
    if (mode == "stereo")
        g_CommandLine.stereo = 1;
    else if (mode == "mono")
        g_CommandLine.stereo = 0;
    // The output rate still comes from the command line; only stereo or mono follows the dialog.
    SetPrimaryFormat(g_CommandLine.stereo, static_cast<uint32_t>(g_CommandLine.outputRate), 16);
    plat::EndDialog(dialog, plat::IDOK);
}

plat::DialogTemplate AudioTemplate()
{
    using namespace plat;
    plat::DialogTemplate t{"Audio", 360, 260, {}};
    // WS_GROUP starts a new group at the first rate button, at Stereo and at OK. An automatic
    // radio button therefore clears only the buttons of its own group.
    t.items = {
        DialogBackground(360, 260),
        DialogLabel("Game Speech", ID_SPEECH_LABEL, 20, 16, 200, 16),
        DialogControl(TRACKBAR_CLASS, WS_TABSTOP, ID_SPEECH_SLIDER, 20, 36, 240, 24),
        DialogLabel("", ID_SPEECH_VALUE, 272, 40, 60, 16),
        DialogLabel("Sound Effects", ID_EFFECTS_LABEL, 20, 70, 200, 16),
        DialogControl(TRACKBAR_CLASS, WS_TABSTOP, ID_EFFECTS_SLIDER, 20, 90, 240, 24),
        DialogLabel("", ID_EFFECTS_VALUE, 272, 94, 60, 16),
        DialogButton("&22 kHz Compressed", ID_RATE_22C, 20, 130, 170, 18, BS_AUTORADIOBUTTON | WS_GROUP),
        DialogButton("&11 kHz Compressed", ID_RATE_11C, 20, 152, 170, 18, BS_AUTORADIOBUTTON),
        DialogButton("11 kHz &Uncompressed", ID_RATE_11K, 20, 174, 170, 18, BS_AUTORADIOBUTTON),
        DialogButton("&Stereo", ID_STEREO, 220, 130, 100, 18, BS_AUTORADIOBUTTON | WS_GROUP),
        DialogButton("&Mono", ID_MONO, 220, 152, 100, 18, BS_AUTORADIOBUTTON),
        DialogButton("OK", IDOK, 80, 220, 80, 24, BS_DEFPUSHBUTTON | WS_GROUP),
        DialogButton("Cancel", IDCANCEL, 200, 220, 80, 24),
    };
    return t;
}

} // namespace

intptr_t AudioDialogProc(plat::Window* dialog, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case plat::WM_INITDIALOG:
        Open(dialog);
        return 1;
    case plat::WM_HSCROLL:
        Scroll(dialog, wParam, reinterpret_cast<plat::Window*>(lParam));
        return 1;
    case plat::WM_COMMAND:
        return DialogOkOrCancel(dialog, wParam, Accept, plat::IDCANCEL) ? 1 : 0;
    default:
        return 0;
    }
}

int32_t ShowAudioDialog(plat::Window* launcher)
{
    // Cleared before opening, so a flag left over from an earlier run cannot stop a sound this run
    // never started.
    s_TestSoundPlaying = false;
    const intptr_t answer = plat::DialogBox(AudioTemplate(), launcher, AudioDialogProc);
    // Closed in the middle of a move: the test sound stops with the dialog.
    if (s_TestSoundPlaying) {
        StopWaveFile();
        s_TestSoundPlaying = false;
    }
    return answer == plat::IDOK ? 1 : 0;
}
