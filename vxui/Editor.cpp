/*
 * Turns a list of short text entries into a plug-in editor: the characters around each entry
 * choose a heading, a bypass button, an empty cell, a reset button or a parameter control, and a
 * GridCursor passed from entry to entry hands out the cells. The constructor reads the entries
 * first and then sizes the window from where the cursor stopped. Control positions are stored
 * relative to the grid, so layout and painting each add the left column and header. Parameter
 * changes reach the widgets through JUCE attachments, while a timer polls latency, host bypass and
 * the meter level.
 */
#include "vxui/Editor.h"

#include "vxui/JuceCompat.h"
#include "vxui/Palette.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vx
{
namespace
{
// Grid pitch in pixels. Five columns make a window of 5 * 104 + 260 = 780 pixels.
constexpr int kCellWidth = 104;
// A tall control is 206 high in a row of 210, which leaves 4 pixels free below it.
constexpr int kTallCellHeight = 206;
constexpr int kRowHeight = 126;
constexpr int kTallRowHeight = 210;
constexpr int kSectionGap = 10;
constexpr int kSectionHeight = 30;
// Added once to the window height if any group exists, because a frame starts 1 pixel above its
// cell and ends 9 pixels below it.
constexpr int kGroupAllowance = 7;
// The grid starts at this x. The 193 and 196 in the paint methods are absolute positions 3 and 6
// pixels past it, so they have to move together with this value.
constexpr int kLeftColumn = 190;
// The fixed offsets section.y + 71 and f.y + 47 in the paint methods have this 48 built in, as has
// the 66 in tabbedFrame().
constexpr int kHeaderHeight = 48;
constexpr int kExtraWidth = 260;
constexpr int kBottomAllowance = 56;
constexpr int kMinHeight = 220;
constexpr int kLabelHeight = 18;
// About 30 ticks a second. The meter falls by a fixed factor per tick, so another period also
// changes how fast it falls.
constexpr int kTimerPeriodMs = 33;

const juce::Colour kOrange{0xffff9f43};
const juce::Colour kFaderBackground{0xff3a3f4d};
const juce::Colour kOffToggleColour{0xff3a4050};
const juce::Colour kViolet{0xffb45cff};

// Two-state buttons flip their parameter as one complete gesture so the host records one event.
std::function<void()> flipOnClick(juce::RangedAudioParameter& param, juce::ParameterAttachment& attachment)
{
    // Both objects are held by reference, so the attachment must live as long as the button can be
    // clicked. getValue() is normalised while setValueAsCompleteGesture() takes the real value, so
    // this fits only parameters whose two states are 0 and 1.
    return [&param, &attachment]
    { attachment.setValueAsCompleteGesture(param.getValue() > 0.5f ? 0.0f : 1.0f); };
}

std::unique_ptr<juce::ParameterAttachment> bindToggleState(juce::RangedAudioParameter& param,
                                                           juce::Button& button)
{
    // dontSendNotification keeps a change coming from the host from counting as a click, which
    // would flip the parameter again. The caller must still call sendInitialUpdate(), or the
    // button shows its default state until the next change.
    return std::make_unique<juce::ParameterAttachment>(
        param, [&button](float v) { button.setToggleState(v > 0.5f, juce::dontSendNotification); }, nullptr);
}

// A value typed into a knob's box counts only if it reads as a finite number: JUCE reads "nan" and
// "inf" as numbers, "1e999" as infinity and "abc" as 0, and each would jump the parameter somewhere
// nobody asked for.
bool readsAsFiniteNumber(const juce::String& text)
{
    const auto trimmed = text.trimStart();
    // Only the start of the text is judged, so a unit may follow: "-6 dB" passes and reads as -6,
    // while a lone "-" fails for want of a digit.
    return trimmed.isNotEmpty() && juce::String("+-.0123456789").containsChar(trimmed[0]) &&
           trimmed.containsAnyOf("0123456789") && std::isfinite(trimmed.getDoubleValue());
}

// Text that is no finite number leaves the knob where it is, and the box shows its value again.
void keepValueOnBadText(juce::Slider& slider)
{
    // The capture copies the parser installed so far before the member is replaced. This must
    // therefore run after the slider attachment, which installs the parameter's own parser; run
    // earlier, the wrapper would be overwritten.
    slider.valueFromTextFunction = [&slider, parse = slider.valueFromTextFunction](const juce::String& text)
    {
        const auto value = readsAsFiniteNumber(text) ? parse(text) : slider.getValue();
        // The parser belongs to the parameter and could return a non-finite result even for good
        // text, so its result is checked as well.
        return std::isfinite(value) ? value : slider.getValue();
    };
}

juce::Path roundedFrame(float x0, float y0, float w, float h)
{
    juce::Path frame;
    frame.addRoundedRectangle(x0, y0, w, h, 8.0f);
    return frame;
}

// Full height over the knob's cell, narrowing with two S-curves to a band over its switches.
juce::Path tabbedFrame(const Editor::Control& knob, float x0, float y0, float w, float h)
{
    const float right = x0 + w;
    const float bottom = y0 + h;
    // Centre of the knob's area below its caption: 48 for the header plus 18 for the caption make
    // the 66. For a switch of the same height, layOutControl() puts the caption 36 pixels above
    // this line and the button 14 pixels to either side, so the band from 46 above to 26 below
    // encloses both.
    const float middle = static_cast<float>(knob.y) + 66.0f + static_cast<float>(knob.height - 18) * 0.5f;
    const float bandTop = middle - 46.0f;
    const float bandBottom = middle + 26.0f;
    // The knob's cell ends at knob.x + 294, so the curves begin 8 pixels before that edge and
    // finish 32 pixels into the next cell. Both control points share the x halfway between, which
    // makes each curve level at both ends.
    const float x1 = static_cast<float>(knob.x) + 286.0f;
    const float x2 = x1 + 40.0f;
    const float xm = x1 + 20.0f;

    juce::Path frame;
    frame.startNewSubPath(x0 + 8.0f, y0);
    frame.lineTo(x1, y0);
    frame.cubicTo(xm, y0, xm, bandTop, x2, bandTop);
    frame.lineTo(right - 8.0f, bandTop);
    frame.quadraticTo(right, bandTop, right, bandTop + 8.0f);
    frame.lineTo(right, bandBottom - 8.0f);
    frame.quadraticTo(right, bandBottom, right - 8.0f, bandBottom);
    frame.lineTo(x2, bandBottom);
    frame.cubicTo(xm, bandBottom, xm, bottom, x1, bottom);
    frame.lineTo(x0 + 8.0f, bottom);
    frame.quadraticTo(x0, bottom, x0, bottom - 8.0f);
    frame.lineTo(x0, y0 + 8.0f);
    frame.quadraticTo(x0, y0, x0 + 8.0f, y0);
    frame.closeSubPath();
    return frame;
}

juce::String latencyText(int latencySamples, double sampleRate)
{
    if (latencySamples <= 0)
        return "ZERO LATENCY";
    // The sample rate is 0 until the processor has been prepared, hence the guard against dividing
    // by it. 256 samples at 48000 Hz give "5.3"; 2048 at 44100 Hz give 46.4, shown as "46".
    const double ms = sampleRate > 0.0 ? latencySamples * 1000.0 / sampleRate : 0.0;
    const auto number = ms < 10.0 ? juce::String(ms, 1) : juce::String(juce::roundToInt(ms));
    return "LATENCY " + number + " ms";
}

void fillGlow(juce::Graphics& g, juce::Rectangle<float> area, juce::Point<float> centre, float radius,
              juce::Colour colour, float alpha)
{
    juce::ColourGradient glow(colour.withAlpha(alpha), centre, colour.withAlpha(0.0f),
                              centre.translated(radius, 0.0f), true);
    // At half the radius only 0.3 of the alpha is left instead of the linear 0.5, so the glow
    // fades quickly near its centre and has a long, faint tail. Past the radius the last,
    // transparent colour holds, so filling the whole area leaves no visible edge.
    glow.addColour(0.5, colour.withAlpha(0.3f * alpha));
    g.setGradientFill(glow);
    g.fillRect(area);
}

// Filled by position in paintNeon(), so the order of the fields matters. There must be at least
// two lines, because ribbonPoint() divides by lines - 1.
struct Ribbon
{
    juce::Point<float> start;
    juce::Point<float> end;
    float amplitude;
    float cycles;
    float phase;
    int lines;
    float spread;
    float intensity;
};

// Every curve of a ribbon leaves its start and reaches its end; the sine envelope spreads them
// apart only in between.
juce::Point<float> ribbonPoint(const Ribbon& r, int line, float t)
{
    const auto d = r.end - r.start;
    // The lower limit of 1 avoids dividing by zero when start and end coincide. The normal is the
    // direction turned by 90 degrees, so the offset moves a point only sideways.
    const float len = std::max(std::hypot(d.x, d.y), 1.0f);
    const juce::Point<float> normal{-d.y / len, d.x / len};
    const float u = static_cast<float>(line) / static_cast<float>(r.lines - 1);
    const float off = (u - 0.5f) * r.spread;
    // In float, the sine of pi comes out slightly below zero, and a negative base with a
    // fractional exponent gives NaN, so the sine is clamped before the power.
    const float env = std::pow(std::max(0.0f, std::sin(juce::MathConstants<float>::pi * t)), 1.3f);
    // The first term fans the lines apart and the second swings them all in one wave. The terms in
    // u shift each line a little in phase, so neighbours do not run exactly parallel.
    const float o =
        env * off * (1.0f + 0.35f * std::sin(5.0f * t + 2.0f * u)) +
        env * r.amplitude * std::sin(juce::MathConstants<float>::twoPi * r.cycles * t + r.phase + 0.9f * u);
    return r.start + d * t + normal * o;
}

juce::ColourGradient ribbonStrokeGradient(const Ribbon& r, bool bright)
{
    const float i = r.intensity;
    juce::ColourGradient gradient(kCyan.withAlpha((bright ? 0.9f : 0.45f) * i), r.start,
                                  kViolet.withAlpha((bright ? 1.0f : 0.6f) * i), r.end, false);
    gradient.addColour(0.45, kViolet.interpolatedWith(kCyan, 0.35f).withAlpha((bright ? 1.0f : 0.5f) * i));
    return gradient;
}

void drawRibbon(juce::Graphics& g, const Ribbon& r)
{
    constexpr int bandSteps = 120;
    constexpr int strokeSteps = 160;
    const auto step = [](int s, int steps) { return static_cast<float>(s) / static_cast<float>(steps); };

    g.setGradientFill(juce::ColourGradient(kCyan.withAlpha(0.1f * r.intensity), r.start,
                                           kViolet.withAlpha(0.16f * r.intensity), r.end, false));
    // Fills every second gap only, so 6 lines give bands between 0 and 1, 2 and 3, and 4 and 5.
    // The test on j + 1 leaves the last line of an odd count without a band.
    for (int j = 0; j + 1 < r.lines; j += 2)
    {
        juce::Path band;
        band.startNewSubPath(r.start);
        for (int s = 1; s <= bandSteps; ++s)
            band.lineTo(ribbonPoint(r, j, step(s, bandSteps)));
        // Walks back along the neighbouring line to the start, so the two curves enclose the band.
        for (int s = bandSteps; s >= 0; --s)
            band.lineTo(ribbonPoint(r, j + 1, step(s, bandSteps)));
        band.closeSubPath();
        g.fillPath(band);
    }

    // The lines get a loop of their own after all bands, so no band tints a line already drawn.
    for (int j = 0; j < r.lines; ++j)
    {
        juce::Path curve;
        curve.startNewSubPath(r.start);
        for (int s = 1; s <= strokeSteps; ++s)
            curve.lineTo(ribbonPoint(r, j, step(s, strokeSteps)));

        const bool bright = j == 0 || j == 3;
        const auto gradient = ribbonStrokeGradient(r, bright);
        if (bright)
        {
            // A bright line first gets a stroke 5 pixels wide at 16 percent of its alpha. It has
            // to come before the thin stroke, which would otherwise lie under the haze.
            auto glow = gradient;
            for (int c = 0; c < glow.getNumColours(); ++c)
            {
                const auto colour = glow.getColour(c);
                glow.setColour(c, colour.withAlpha(static_cast<juce::uint8>(
                                      std::min(255, juce::roundToInt(colour.getAlpha() * 0.16f)))));
            }
            g.setGradientFill(glow);
            g.strokePath(
                curve, juce::PathStrokeType(5.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        }
        g.setGradientFill(gradient);
        g.strokePath(curve, juce::PathStrokeType(bright ? 1.3f : 0.7f, juce::PathStrokeType::mitered,
                                                 juce::PathStrokeType::butt));
    }
}

void paintNeon(juce::Graphics& g, juce::Rectangle<float> area)
{
    // Scales the strength of the glows and ribbons together; the lower fade and the halo keep
    // their own alphas.
    constexpr float k = 0.55f;
    const float x = area.getX();
    const float y = area.getY();
    const float w = area.getWidth();
    const float h = area.getHeight();
    const float right = area.getRight();
    const float bottom = area.getBottom();

    // Three of the four centres lie outside the area, so only the outer part of those glows shows.
    fillGlow(g, area, {x - 40.0f, bottom - 125.0f}, 200.0f, kCyan, 0.18f * k);
    fillGlow(g, area, {x + 30.0f, bottom - 35.0f}, 230.0f, kViolet, 0.32f * k);
    fillGlow(g, area, {right - 90.0f, y - 40.0f}, 250.0f, kViolet, 0.24f * k);
    fillGlow(g, area, {right - 300.0f, y - 60.0f}, 200.0f, kCyan, 0.08f * k);

    // Fades the lower edge into the background. It comes after the glows and before the ribbons,
    // so it dims the first and leaves the second at full strength.
    g.setGradientFill(
        juce::ColourGradient(kBg.withAlpha(0.0f), 0.0f, bottom - 44.0f, kBg, 0.0f, bottom - 2.0f, false));
    g.fillRect(juce::Rectangle<float>(x, bottom - 44.0f, w, 44.0f));

    drawRibbon(
        g,
        {{x - 50.0f, bottom - 90.0f}, {x + 186.0f, bottom - 14.0f}, 10.0f, 0.62f, 2.5f, 6, 34.0f, 0.85f * k});
    drawRibbon(
        g, {{right - 330.0f, y + 34.0f}, {right + 40.0f, y + 2.0f}, 11.0f, 1.0f, 0.3f, 6, 16.0f, 0.8f * k});

    // The logo sits centred in the left column; the halo keeps it legible over the glows.
    const juce::Point<float> logoCentre{x + 95.0f, y + h * 0.5f};
    // Painted last because it has to cover glows and ribbons alike. The casts select the overload
    // of withAlpha() that takes 0 to 255; a plain int would be ambiguous between it and the float
    // overload.
    juce::ColourGradient halo(kBg.withAlpha(static_cast<juce::uint8>(0xeb)), logoCentre,
                              kBg.withAlpha(static_cast<juce::uint8>(0)), logoCentre.translated(135.0f, 0.0f),
                              true);
    halo.addColour(0.62, kBg.withAlpha(static_cast<juce::uint8>(0xcc)));
    g.setGradientFill(halo);
    g.fillRect(area);
}

int miniToggleWidth(const juce::String& text)
{
    const int chars = text.length();
    if (chars < 2)
        return 18;
    return chars <= 4 ? 32 : 40;
}
} // namespace

// Both meter callbacks are kept and called from the timer and from painting, so whatever they
// capture must outlive the editor. Either may be empty: without a source the level stays 0, and
// without a text source the read-out is made from the level.
Editor::Editor(juce::AudioProcessor& processorToEdit, juce::AudioProcessorValueTreeState& parameterTree,
               juce::StringArray entries, juce::String titleText, juce::String meterCaption,
               std::function<float()> meterSource, float meterFullScale,
               std::function<juce::String()> meterTextSource, int, int)
    : juce::AudioProcessorEditor(processorToEdit), state(parameterTree), title(std::move(titleText)),
      meterLabel(std::move(meterCaption)), meterValue(std::move(meterSource)),
      meterText(std::move(meterTextSource)), meterMax(meterFullScale)
{
    // Set before any child is added, since child components take their colours from it.
    setLookAndFeel(&look);
    // Needed before the first entry is read, because advance() wraps at this count.
    columns = countGridColumns(entries);

    GridCursor grid;
    for (const auto& entry : entries)
        readEntry(entry, grid);

    if (std::getenv("VX_NEON") != nullptr)
        setNeonBackdrop(false);

    // setSize() triggers resized(), which places the controls, so they must all exist by now.
    sizeToContent(grid);
    startTimer(kTimerPeriodMs);
}

Editor::~Editor()
{
    // The look is a member, and JUCE requires that no component still refers to a look when it is
    // destroyed, so it is detached before the members go.
    setLookAndFeel(nullptr);
}

int Editor::countGridColumns(const juce::StringArray& entries)
{
    // Headings and the bypass button take no cell, but empty cells and reset buttons do. Three
    // cells give 3 columns, seven give 5 with a second row, and an empty list still gives 1.
    const auto inGrid =
        std::count_if(entries.begin(), entries.end(),
                      [](const juce::String& s) { return !s.startsWith("#") && !s.startsWith("!"); });
    return juce::jlimit(1, 5, static_cast<int>(inGrid));
}

void Editor::readEntry(const juce::String& entry, GridCursor& grid)
{
    // The parameter case comes last and takes whatever is left, including the prefixes that
    // parseParameterEntry() understands. "_" has to be the whole entry, so an ID that merely
    // begins with an underscore is still a parameter.
    if (entry.startsWith("#"))
        addSection(entry.substring(1), grid);
    else if (entry.startsWith("!"))
        addPowerButton(entry.substring(1));
    else if (entry == "_")
        advance(grid);
    else if (entry.startsWith("*"))
        addActionButton(entry.substring(1), grid);
    else
        addParameterControl(entry, grid);
}

void Editor::addSection(const juce::String& sectionTitle, GridCursor& grid)
{
    // A heading ends a row that is only partly filled. After a full row advance() has already
    // moved the cursor down, so nothing is added then.
    if (grid.column > 0)
    {
        grid.top += grid.rowHeight;
        grid.rowHeight = kRowHeight;
    }
    grid.column = 0;
    // Only a heading at the very top goes without the gap. After one unfinished normal row, the
    // heading lands at 126 + 10 = 136 and the next cells at 166.
    if (grid.top > 0 || !sections.empty())
        grid.top += kSectionGap;
    sections.push_back({sectionTitle, grid.top});
    grid.top += kSectionHeight;
}

void Editor::advance(GridCursor& grid) const
{
    if (++grid.column < columns)
        return;
    grid.top += grid.rowHeight;
    grid.column = 0;
    // A tall control raises the height of its own row only, so each new row starts from the normal
    // height again.
    grid.rowHeight = kRowHeight;
}

int Editor::contentHeight(const GridCursor& grid) const
{
    // top moves only when a row is complete, so an unfinished last row still has to be counted.
    // With 5 columns, 5 normal cells and 3 normal cells both come to 126.
    return grid.top + (grid.column > 0 ? grid.rowHeight : 0);
}

void Editor::sizeToContent(const GridCursor& grid)
{
    const int groupAllowance = groups.empty() ? 0 : kGroupAllowance;
    // Two normal rows without groups give 252 + 56 = 308 pixels. A single row gives 182 and is
    // raised to the minimum of 220.
    setSize(columns * kCellWidth + kExtraWidth,
            std::max(kMinHeight, contentHeight(grid) + kBottomAllowance + groupAllowance));
}

void Editor::addParameterControl(const juce::String& entry, GridCursor& grid)
{
    const auto parsed = parseParameterEntry(entry);
    auto* param = state.getParameter(parsed.id);
    if (param == nullptr)
    {
        // A misspelt ID in a product's list leaves its cell empty rather than taking the host down.
        jassertfalse;
        // The closing bracket counts even though no control is made; otherwise the controls that
        // follow would go on joining the group.
        if (parsed.closesGroup)
            groupOpen = false;
        advance(grid);
        return;
    }

    // Moves the cursor on as well, so nothing after this call may use the grid to find this
    // control's cell. The reference stays valid as more entries are read, because each Control is
    // allocated separately.
    auto& control = placeControl(parsed, grid);
    addCaption(control, *param);
    addBoundControl(control, *param, parsed);
}

Editor::ParsedEntry Editor::parseParameterEntry(juce::String entry)
{
    ParsedEntry parsed;
    // Brackets are removed first because they enclose the prefix. "[|gain>auto]" opens and closes
    // a group and yields prefix '|', ID "gain" and toggle ID "auto"; without a '>' the toggle ID
    // is empty.
    parsed.opensGroup = entry.startsWith("[");
    parsed.closesGroup = entry.endsWith("]");
    if (parsed.opensGroup)
        entry = entry.substring(1);
    if (parsed.closesGroup)
        entry = entry.dropLastCharacters(1);

    // At most one prefix is read: '=' forces a drop-down list, '~' inverts a two-way button or
    // turns three choices into a cycling one, '|' makes a tall fader and '?' a knob that starts
    // dormant.
    if (entry.isNotEmpty() && juce::String("=~|?").containsChar(entry[0]))
    {
        parsed.prefix = entry[0];
        entry = entry.substring(1);
    }
    parsed.id = entry.upToFirstOccurrenceOf(">", false, false);
    parsed.toggleId = entry.fromFirstOccurrenceOf(">", false, false);
    return parsed;
}

Editor::Control& Editor::placeControl(const ParsedEntry& parsed, GridCursor& grid)
{
    if (parsed.opensGroup)
    {
        // A group is a pair of indexes into controls, first and last. This runs before the new
        // control is added, so size() is the index that control is about to get.
        groups.emplace_back(controls.size(), controls.size());
        groupOpen = true;
    }
    auto& control = *controls.add(std::make_unique<Control>());
    control.id = parsed.id;
    control.x = grid.column * kCellWidth;
    control.y = grid.top;
    if (groupOpen)
    {
        control.grouped = true;
        // Each further control pushes the end of the group along. The bracket is closed only after
        // this, so the closing entry still belongs to its group.
        groups.back().second = controls.size() - 1;
    }
    if (parsed.closesGroup)
        groupOpen = false;
    if (parsed.prefix == '|')
    {
        control.height = kTallCellHeight;
        // Has to be set before advance(), which adds this height if the control fills the row.
        grid.rowHeight = kTallRowHeight;
    }
    advance(grid);
    return control;
}

void Editor::addCaption(Control& control, juce::RangedAudioParameter& param)
{
    control.label.setText(param.getName(64), juce::dontSendNotification);
    control.label.setJustificationType(juce::Justification::centred);
    control.label.setFont(fontOfHeight(13.0f));
    addAndMakeVisible(control.label);
}

void Editor::addBoundControl(Control& control, juce::RangedAudioParameter& param, const ParsedEntry& parsed)
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(&param))
    {
        const int count = choice->choices.size();
        // Two choices become a button unless '=' asks for a list, and three become one only with
        // '~'; other counts get a list. This branch returns before the toggle ID is read, so an ID
        // after '>' matters only for knobs.
        if (parsed.prefix == '=' || (count != 2 && !(count == 3 && parsed.prefix == '~')))
            addChoiceBox(control, *choice);
        else if (count == 2)
            addChoiceButton(control, *choice, parsed.prefix == '~');
        else
            addCycleButton(control, *choice);
        return;
    }

    auto* toggle = parsed.toggleId.isEmpty() ? nullptr : state.getParameter(parsed.toggleId);
    jassert(parsed.toggleId.isEmpty() || toggle != nullptr);
    // With an override the toggle button shows the value, so the knob gets no text box. If the
    // toggle ID is unknown, the knob keeps its box and works as a plain one.
    addKnob(control, parsed.prefix == '|', toggle == nullptr);
    if (parsed.prefix == '?')
        makeDormant(control);
    if (toggle != nullptr)
        addOverrideToggle(control, *toggle);
}

void Editor::addChoiceBox(Control& control, juce::AudioParameterChoice& param)
{
    control.combo = std::make_unique<juce::ComboBox>();
    // Item IDs start at 1 because JUCE reserves 0 for "nothing selected". The items must be there
    // before the attachment is made, since that selects the current one at once.
    control.combo->addItemList(param.getAllValueStrings(), 1);
    addAndMakeVisible(*control.combo);
    control.comboAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment>(
        state, control.id, *control.combo);
}

void Editor::addChoiceButton(Control& control, juce::AudioParameterChoice& param, bool inverted)
{
    control.button = std::make_unique<juce::TextButton>();
    auto& button = *control.button;
    addAndMakeVisible(button);

    const auto names = param.choices;
    control.attachment = std::make_unique<juce::ParameterAttachment>(
        param,
        [&button, names, inverted](float v)
        {
            // The callback receives the real value, here the choice index 0 or 1. Inverted, the
            // button is lit for the first choice: with "On" and "Off", index 0 shows "On" lit.
            const bool second = v > 0.5f;
            button.setButtonText(names[second ? 1 : 0]);
            button.setToggleState(second != inverted, juce::dontSendNotification);
        },
        nullptr);
    button.onClick = flipOnClick(param, *control.attachment);
    // Creating a ParameterAttachment does not run its callback, so without this the button would
    // have no text until the parameter first changes.
    control.attachment->sendInitialUpdate();
}

void Editor::addCycleButton(Control& control, juce::AudioParameterChoice& param)
{
    control.button = std::make_unique<juce::TextButton>();
    auto& button = *control.button;
    addAndMakeVisible(button);

    const auto names = param.choices;
    const bool hasOff = names.contains("Off");
    control.attachment = std::make_unique<juce::ParameterAttachment>(
        param,
        [&button, names, hasOff](float v)
        {
            const int index = juce::jlimit(0, 2, juce::roundToInt(v));
            const auto text = names[index];
            // In a list that contains "Off", index 2 lights orange and the others cyan, which
            // tells the settings apart by colour.
            button.setColour(juce::TextButton::buttonOnColourId, index == 2 && hasOff ? kOrange : kCyan);
            button.setButtonText(text);
            button.setToggleState(text != "Off", juce::dontSendNotification);
            button.repaint();
        },
        nullptr);

    // With an "Off" choice at index 1 or 2 the button steps through the two live settings before
    // coming back to Off: 0 -> 2 -> 1 -> 0.
    button.onClick =
        [&ranged = static_cast<juce::RangedAudioParameter&>(param), hasOff, &attachment = *control.attachment]
    {
        static constexpr float nextOff[] = {2.0f, 0.0f, 1.0f};
        static constexpr float nextSeq[] = {1.0f, 2.0f, 0.0f};
        // getValue() is normalised, so index 1 of three choices reads as 0.5 and must be converted
        // back before it can pick a table entry.
        const int index = juce::jlimit(0, 2, juce::roundToInt(ranged.convertFrom0to1(ranged.getValue())));
        attachment.setValueAsCompleteGesture(hasOff ? nextOff[index] : nextSeq[index]);
    };
    control.attachment->sendInitialUpdate();
}

void Editor::addKnob(Control& control, bool tall, bool withTextBox)
{
    const auto style = tall ? juce::Slider::LinearVertical : juce::Slider::RotaryHorizontalVerticalDrag;
    control.slider = std::make_unique<juce::Slider>(style, juce::Slider::NoTextBox);
    auto& slider = *control.slider;
    if (tall)
    {
        slider.setColour(juce::Slider::trackColourId, kCyan);
        slider.setColour(juce::Slider::backgroundColourId, kFaderBackground);
        slider.setColour(juce::Slider::thumbColourId, kCream);
    }
    // The value box takes its colours from the look when it is made, so it is made only once the
    // knob sits in this editor: one made before would keep the framework's white on grey.
    addAndMakeVisible(slider);
    slider.setTextBoxStyle(withTextBox ? juce::Slider::TextBoxBelow : juce::Slider::NoTextBox, false, 76, 18);
    control.sliderAttachment =
        std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(state, control.id, slider);
    keepValueOnBadText(slider);
}

void Editor::makeDormant(Control& control)
{
    control.dormant = true;
    control.slider->setAlpha(0.38f);
    control.label.setAlpha(0.55f);
    // Lets presses fall through to the editor, whose mouseDown() wakes the knob. That first press
    // changes no value; dragging needs another one.
    control.slider->setInterceptsMouseClicks(false, false);
}

void Editor::addOverrideToggle(Control& control, juce::RangedAudioParameter& toggle)
{
    control.button = std::make_unique<juce::TextButton>();
    auto& button = *control.button;
    button.setColour(juce::TextButton::buttonOnColourId, kBlue);
    button.setColour(juce::TextButton::textColourOnId, juce::Colours::white);
    control.hasToggle = true;
    addAndMakeVisible(button);

    // The lit caption is the toggle's second choice in capitals, or this word if the toggle is not
    // a choice parameter.
    juce::String onText = "BYPASS";
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(&toggle);
        choice && choice->choices.size() > 1)
        onText = choice->choices[1].toUpperCase();
    // Here lit means switched off, so the button turns a muted grey instead of blue.
    if (onText == "OFF")
    {
        button.setColour(juce::TextButton::buttonOnColourId, kOffToggleColour);
        button.setColour(juce::TextButton::textColourOnId, kCream.withAlpha(static_cast<juce::uint8>(0xcc)));
    }

    // mouseDown() uses this to tell whether a press on the knob should switch an override off.
    control.toggleParam = &toggle;
    auto& slider = *control.slider;
    // While the override is on the knob is greyed and click-through, so a press on it reaches the
    // editor, which switches the override off.
    auto refresh = [&slider, &button, &toggle, onText]
    {
        const bool on = toggle.getValue() > 0.5f;
        slider.setInterceptsMouseClicks(!on, !on);
        button.setButtonText(on ? onText : slider.getTextFromValue(slider.getValue()));
        button.setToggleState(on, juce::dontSendNotification);
        slider.setAlpha(on ? 0.35f : 1.0f);
    };
    control.attachment = std::make_unique<juce::ParameterAttachment>(
        toggle, [refresh](float) { refresh(); }, nullptr);
    button.onClick = flipOnClick(toggle, *control.attachment);
    // The button doubles as the knob's read-out while the override is off, so it must follow the
    // knob's value as well as the toggle.
    slider.onValueChange = refresh;
    // refresh() reads the toggle itself instead of a value passed in, so a direct call sets the
    // initial state.
    refresh();
}

void Editor::addPowerButton(const juce::String& paramId)
{
    auto* param = state.getParameter(paramId);
    if (param == nullptr)
    {
        jassertfalse;
        return;
    }

    // A second "!" entry replaces the first button. The old attachment goes first, since its
    // callback writes to whatever powerButton points at.
    powerAttachment.reset();
    powerButton = std::make_unique<juce::TextButton>("BYPASS");
    auto& button = *powerButton;
    button.getProperties().set(Look::flatKey, true);
    button.getProperties().set(Look::powerKey, true);
    button.setColour(juce::TextButton::buttonOnColourId, kBlue);
    button.setColour(juce::TextButton::textColourOnId, juce::Colours::white);
    addAndMakeVisible(button);

    // refreshPowerButton() uses this pointer whenever a button exists, so the two must be set
    // together.
    powerParam = param;
    powerAttachment = std::make_unique<juce::ParameterAttachment>(
        *param, [this](float v) { showPowerState(v > 0.5f); }, nullptr);
    button.onClick = flipOnClick(*param, *powerAttachment);
    powerAttachment->sendInitialUpdate();
}

void Editor::followHostBypass(std::function<bool()> isHostBypassed)
{
    // An empty function is allowed and leaves the button following the parameter alone. The
    // function is called on every timer tick, so it should be quick and must stay callable while
    // the editor is open.
    hostBypassed = std::move(isHostBypassed);
    refreshPowerButton();
}

// Lit while either the parameter or the host has the plug-in bypassed; a click still flips only
// the parameter.
void Editor::showPowerState(bool parameterOn)
{
    const bool on = parameterOn || (hostBypassed != nullptr && hostBypassed());
    powerButton->setToggleState(on, juce::dontSendNotification);
}

void Editor::refreshPowerButton()
{
    // Without a "!" entry there is no button and nothing to show. The conversion yields the same
    // real value that the attachment's callback receives.
    if (powerButton != nullptr)
        showPowerState(powerParam->convertFrom0to1(powerParam->getValue()) > 0.5f);
}

void Editor::addActionButton(const juce::String& entry, GridCursor& grid)
{
    const auto caption = entry.upToFirstOccurrenceOf(":", false, false);
    // "Reset:gain, tone" gives the caption "Reset" and the IDs "gain" and " tone", trimmed on use.
    // Without a colon the list is empty and a click changes nothing.
    const auto ids =
        entry.containsChar(':')
            ? juce::StringArray::fromTokens(entry.fromFirstOccurrenceOf(":", false, false), ",", "")
            : juce::StringArray();

    auto& control = *controls.add(std::make_unique<Control>());
    control.x = grid.column * kCellWidth;
    control.y = grid.top;
    advance(grid);

    control.button = std::make_unique<juce::TextButton>(caption);
    addAndMakeVisible(*control.button);
    // The IDs are copied into the callback and looked up at each click; unknown ones are skipped.
    control.button->onClick = [this, ids]
    {
        for (const auto& id : ids)
        {
            if (auto* param = state.getParameter(id.trim()))
            {
                // Each parameter gets its own gesture, so the host sees every reset as a finished
                // edit. getDefaultValue() and setValueNotifyingHost() both use normalised values,
                // so no conversion is needed.
                param->beginChangeGesture();
                param->setValueNotifyingHost(param->getDefaultValue());
                param->endChangeGesture();
            }
        }
    };
}

void Editor::setNeonBackdrop(bool)
{
    // Emptying the cache makes the next paint render the picture afresh.
    backdropCache = {};
    // The picture is static, so it is rendered once at double resolution and only redrawn from the
    // image, which keeps the meter's frequent repaints cheap.
    backdrop = [this](juce::Graphics& g, juce::Rectangle<int> area)
    {
        if (area.isEmpty())
            return;
        const int w = area.getWidth();
        const int h = area.getHeight();
        // Only a new size renders again. A window of 780 by 308 needs an image of 1560 by 616,
        // which is drawn back at a scale of 0.5.
        if (!backdropCache.isValid() || backdropCache.getWidth() != 2 * w ||
            backdropCache.getHeight() != 2 * h)
        {
            backdropCache = juce::Image(juce::Image::ARGB, 2 * w, 2 * h, true, juce::NativeImageType());
            juce::Graphics cacheGraphics(backdropCache);
            // Lets paintNeon() work in the window's own coordinates while filling twice the pixels
            // each way.
            cacheGraphics.addTransform(juce::AffineTransform::scale(2.0f));
            paintNeon(cacheGraphics, area.toFloat());
        }
        g.drawImageTransformed(
            backdropCache, juce::AffineTransform::scale(
                               static_cast<float>(w) / static_cast<float>(backdropCache.getWidth()),
                               static_cast<float>(h) / static_cast<float>(backdropCache.getHeight()))
                               .translated(static_cast<float>(area.getX()), static_cast<float>(area.getY())));
    };
    repaint();
}

void Editor::addMiniToggle(const juce::String& controlId, const juce::String& paramId,
                           const juce::String& text)
{
    auto* param = state.getParameter(paramId);
    if (param == nullptr)
        return;
    // The first control with this ID gets the toggle. An unknown control or parameter ID adds
    // nothing.
    const auto owner = std::find_if(controls.begin(), controls.end(),
                                    [&controlId](const Control* c) { return c->id == controlId; });
    if (owner == controls.end())
        return;

    auto button = std::make_unique<juce::TextButton>(text);
    button->setColour(juce::TextButton::buttonOnColourId, kOrange);
    button->setColour(juce::TextButton::textColourOnId, kBg);
    button->setColour(juce::TextButton::textColourOffId, kCream.withAlpha(static_cast<juce::uint8>(0x99)));
    auto attachment = bindToggleState(*param, *button);
    button->onClick = flipOnClick(*param, *attachment);
    attachment->sendInitialUpdate();

    addAndMakeVisible(*button);
    // Moving the pointers leaves the button and attachment where they are in memory, so the
    // references held by their callbacks stay valid. The control is only pointed at; controls owns
    // it.
    minis.push_back({std::move(button), std::move(attachment), *owner});
    placeRings();
}

void Editor::placeRings()
{
    for (size_t i = 0; i < minis.size(); ++i)
    {
        auto& mini = minis[i];
        const auto& label = mini.control->label;
        const auto bounds = label.getBounds();
        const int width = miniToggleWidth(mini.button->getButtonText());
        // The first toggle of a control goes to the right of its caption, and a second one to the
        // left.
        const bool onLeft =
            std::any_of(minis.begin(), minis.begin() + static_cast<std::ptrdiff_t>(i),
                        [&mini](const MiniRef& earlier) { return earlier.control == mini.control; });
        const int textWidth = juce::roundToInt(stringWidth(label.getFont(), label.getText()));
        const int centre = bounds.getX() + bounds.getWidth() / 2;
        // Keeps 4 pixels clear of long captions but stays at the label's edge for short ones. For
        // a label from 200 to 304 and an 18 pixel toggle on the right, a caption 40 wide gives
        // max(276, 290) = 290 and one 90 wide gives max(301, 290) = 301.
        const int x = onLeft ? std::min(centre - textWidth / 2 - width - 4, bounds.getX() - 4)
                             : std::max(centre + textWidth / 2 + 4, bounds.getRight() - width + 4);
        mini.button->setBounds(x, bounds.getY() + 2, width, 14);
        mini.button->setVisible(label.isVisible());
    }
}

void Editor::resized()
{
    const int left = std::min(getWidth(), kLeftColumn);
    const int top = std::min(getHeight(), kHeaderHeight);
    const int freeWidth = getWidth() - left;
    const int freeHeight = getHeight() - top;

    const int slot = std::min(freeWidth, 70);
    // The bar sits in a 70 pixel slot at the right edge with 24 pixels free on either side for its
    // captions. In a 780 by 308 window it starts at x 734, 22 wide and 216 high. The limits keep
    // its size from going negative in a tiny window.
    meterBar = {left + freeWidth - slot + 24, top + 18, std::max(0, slot - 48),
                freeHeight >= 45 ? freeHeight - 44 : 0};

    if (powerButton != nullptr)
        powerButton->setBounds(columns * kCellWidth + 84, 11, 98, 24);

    for (auto* control : controls)
        layOutControl(*control, left, top);
}

void Editor::layOutControl(Control& control, int left, int top)
{
    const int x0 = left + control.x;
    const int y0 = top + control.y;
    const int labelHeight = std::min(control.height, kLabelHeight);
    control.label.setBounds(x0, y0, kCellWidth, labelHeight);
    const int m = y0 + labelHeight;
    int h = control.height - labelHeight;

    if (control.hasToggle)
    {
        // The override button takes the lowest 20 pixels and the knob the rest: a tall cell has
        // 206 - 18 = 188 below its caption, so the fader gets 168.
        const int b = std::min(h, 20);
        h -= b;
        control.button->setBounds(x0 + 14, m + h - (20 - b) / 2, 76, 20);
        control.slider->setBounds(x0, m, kCellWidth, h);
    }
    else
    {
        if (control.slider != nullptr)
            control.slider->setBounds(x0, m, kCellWidth, h);
        if (control.button != nullptr)
        {
            // A switch inside a group frame sits a little narrower so the frame's edge stays clear.
            if (control.grouped)
                control.button->setBounds(x0 + 10, m + (h - 28) / 2, 84, 28);
            else
                control.button->setBounds(x0 + 6, m + (h - 28) / 2, 92, 28);
            // Moves the caption from the top of the cell to just above the button, whose upper
            // edge is then 4 pixels below it.
            if (control.slider == nullptr || control.grouped)
                control.label.setBounds(x0, m + (h - 18) / 2 - 27, kCellWidth, kLabelHeight);
        }
    }

    if (control.combo != nullptr)
        layOutCombo(control, x0, m, h);
}

void Editor::layOutCombo(Control& control, int x0, int m, int h)
{
    int cx = x0 + 6;
    int cw = 92;
    for (const auto& [id, extra] : comboWidths)
    {
        if (id == control.id)
        {
            // Extra width grows to the left, so the right edge stays at x0 + 98: an extra of 30
            // gives a box from x0 - 24 that is 122 wide. Several entries for the same ID add up.
            cx -= extra;
            cw = std::max(0, cw + extra);
        }
    }
    control.combo->setBounds(cx, m + (h - 26) / 2, cw, 26);
    // 52 is half the cell width, which centres the caption over the box even when it is widened.
    // The 36 matches the height of the captions over buttons.
    control.label.setBounds(cx + cw / 2 - 52, m + h / 2 - 36, kCellWidth, kLabelHeight);
}

void Editor::timerCallback()
{
    // The header is repainted only when its latency text is out of date; paintHeader() stores the
    // number it has drawn.
    if (processor.getLatencySamples() != lastLatencySamples)
        repaint(0, 0, getWidth(), std::min(getHeight(), kHeaderHeight));
    // resized() moves the labels but not the small toggles, so they catch up here, along with
    // changes in a label's visibility.
    placeRings();
    refreshPowerButton();
    updateMeterLevel();
    // The margins take in the caption and value, which are drawn outside the bar, up to 24 pixels
    // to each side and 18 above and below.
    repaint(meterBar.getX() - 30, meterBar.getY() - 22, std::max(0, meterBar.getWidth() + 60),
            std::max(0, meterBar.getHeight() + 44));
}

void Editor::updateMeterLevel()
{
    // Negative readings count as 0. With 0 as the first argument, std::max() turns a NaN into 0
    // too, so one bad reading cannot stick in the smoothed level.
    const float v = meterValue ? std::max(0.0f, meterValue()) : 0.0f;
    // Rises at once and then closes a fifth of the gap per tick: from 10 with silence it goes to
    // 8, 6.4 and 5.12.
    meterLevel = v > meterLevel ? v : 0.8f * meterLevel + 0.2f * v;
}

void Editor::mouseMove(const juce::MouseEvent&)
{
    setMouseCursor(juce::MouseCursor::NormalCursor);
}

void Editor::mouseDown(const juce::MouseEvent& e)
{
    // Presses on a live knob go to the knob itself. What arrives here over a knob's area has
    // passed through one that ignores clicks, either dormant or overridden.
    const auto p = e.getEventRelativeTo(this).getPosition();
    for (auto* control : controls)
    {
        if (control->slider == nullptr || !control->slider->getBounds().contains(p))
            continue;
        if (control->dormant)
        {
            control->dormant = false;
            control->slider->setAlpha(1.0f);
            control->label.setAlpha(1.0f);
            control->slider->setInterceptsMouseClicks(true, true);
            return;
        }
        if (control->toggleParam != nullptr && control->toggleParam->getValue() > 0.5f &&
            control->attachment != nullptr)
        {
            // Writing 0 also runs the toggle's callback, which makes the knob respond again.
            control->attachment->setValueAsCompleteGesture(0.0f);
            return;
        }
    }
}

void Editor::mouseDrag(const juce::MouseEvent&) {}

void Editor::mouseUp(const juce::MouseEvent&) {}

void Editor::paint(juce::Graphics& g)
{
    g.fillAll(kBg);
    if (backdrop)
        backdrop(g, getLocalBounds());
    paintHeader(g);
    paintSections(g);
    paintGroups(g);
    paintMeter(g);
}

void Editor::paintOverChildren(juce::Graphics&) {}

void Editor::paintHeader(juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();
    const int left = std::min(width, kLeftColumn);

    if (logo.isValid())
        g.drawImageWithin(logo, 12, 12, std::max(0, left - 24), std::max(0, height - 24),
                          juce::RectanglePlacement::centred);

    const auto titleFont = fontOfHeight(22.0f, juce::Font::bold);
    g.setColour(kCyan);
    g.setFont(titleFont);
    g.drawText(title,
               juce::Rectangle<float>(static_cast<float>(left + 8), 0.0f,
                                      static_cast<float>(std::max(0, width - left - 8)),
                                      static_cast<float>(std::min(height, 44))),
               juce::Justification::centredLeft, true);

    // Remembered so that the timer can tell when the text shown is out of date.
    lastLatencySamples = processor.getLatencySamples();
    const float titleWidth = stringWidth(titleFont, title);
    g.setColour(kCream.withAlpha(static_cast<juce::uint8>(0x73)));
    g.setFont(fontOfHeight(10.5f, juce::Font::bold));
    // The title starts at left + 8, so an offset of 22 leaves 14 pixels between the title and this
    // text.
    g.drawText(latencyText(lastLatencySamples, processor.getSampleRate()),
               juce::Rectangle<float>(static_cast<float>(left + juce::roundToInt(titleWidth) + 22), 15.0f,
                                      150.0f, 14.0f),
               juce::Justification::centredLeft, true);
}

void Editor::paintSections(juce::Graphics& g)
{
    // The rule runs 6 pixels inside the grid on both sides: with five columns from 196 to 704, in
    // a grid from 190 to 710.
    const int ruleWidth = columns * kCellWidth - 12;
    g.setFont(fontOfHeight(15.0f, juce::Font::bold));
    for (const auto& section : sections)
    {
        g.setColour(kCyan);
        g.drawText(section.title.toUpperCase(),
                   juce::Rectangle<float>(196.0f, static_cast<float>(section.y + kHeaderHeight),
                                          static_cast<float>(ruleWidth), 24.0f),
                   juce::Justification::centredLeft, true);
        g.setColour(kCyan.withAlpha(static_cast<juce::uint8>(0x59)));
        // 71 is the header's 48 plus 23, which puts the rule 7 pixels above the first cells under
        // the heading.
        g.fillRect(juce::Rectangle<int>(196, section.y + 71, ruleWidth, 1));
    }
}

bool Editor::isKnobWithSwitches(int first, int last) const
{
    // True only for a slider followed by plain buttons. A group of one control fails, and so does
    // one with a second knob, even if that knob has an override button.
    if (last <= first || controls[first]->slider == nullptr)
        return false;
    for (int i = first + 1; i <= last; ++i)
        if (controls[i]->button == nullptr || controls[i]->slider != nullptr)
            return false;
    return true;
}

void Editor::paintGroups(juce::Graphics& g)
{
    for (const auto& [first, last] : groups)
    {
        const auto& f = *controls[first];
        const auto& z = *controls[last];
        // The frame takes its top and height from the first control and its width from the
        // distance to the last, so a group has to stay within one row. Three cells give 208 + 98 =
        // 306 pixels, 3 pixels inside the cells on each side.
        const auto x0 = static_cast<float>(f.x + 193);
        const auto y0 = static_cast<float>(f.y + 47);
        const auto w = static_cast<float>(z.x - f.x + 98);
        const auto h = static_cast<float>(f.height + 10);
        const auto frame =
            isKnobWithSwitches(first, last) ? tabbedFrame(f, x0, y0, w, h) : roundedFrame(x0, y0, w, h);

        g.setColour(kCyan.withAlpha(static_cast<juce::uint8>(0x08)));
        g.fillPath(frame);
        g.setColour(kCyan.withAlpha(static_cast<juce::uint8>(0x2e)));
        g.strokePath(frame,
                     juce::PathStrokeType(1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

void Editor::paintMeter(juce::Graphics& g)
{
    const auto bar = meterBar.toFloat();
    g.setColour(kPanel);
    g.fillRoundedRectangle(bar, 4.0f);

    // A full scale of zero or less would make the fraction meaningless; the bar then stays empty.
    const float v = meterMax > 0.0f ? juce::jlimit(0.0f, 1.0f, meterLevel / meterMax) : 0.0f;
    const float fillHeight = v * bar.getHeight();
    // Filling upward, the bar's top moves as the level changes; otherwise it hangs from the top
    // and grows down.
    const float fillTop = meterUpward ? bar.getBottom() - fillHeight : bar.getY();
    g.setColour(kCyan);
    g.fillRoundedRectangle(bar.withY(fillTop).withHeight(fillHeight), 4.0f);

    // The level is shown negated, so a source that reports 3 reads "-3.0 dB".
    auto valueText = juce::String(-meterLevel, 1) + " dB";
    auto caption = meterLabel;
    if (meterText)
    {
        // The text may carry its own caption after a line break: "4 dB\nGAIN" shows "4 dB" above
        // the bar and "GAIN" below it. Without a break the caption given to the constructor stays.
        const auto text = meterText();
        valueText = text.upToFirstOccurrenceOf("\n", false, false);
        if (text.containsChar('\n'))
            caption = text.fromFirstOccurrenceOf("\n", false, false);
    }

    // Adds back the 24 pixels on either side of the bar, so the text can use the whole 70 pixel
    // slot.
    const auto readOutWidth = std::max(0.0f, bar.getWidth() + 48.0f);
    g.setColour(kCream);
    g.setFont(fontOfHeight(12.0f));
    g.drawText(caption,
               juce::Rectangle<float>(bar.getX() - 24.0f, bar.getBottom() + 2.0f, readOutWidth, 16.0f),
               juce::Justification::centred, true);
    g.drawText(valueText, juce::Rectangle<float>(bar.getX() - 24.0f, bar.getY() - 18.0f, readOutWidth, 16.0f),
               juce::Justification::centred, true);
}
} // namespace vx
