-- Hosts VX Linebird in a headless Ardour 7 session (ardour7-lua, dummy audio
-- backend) on a stereo track, and checks by the track meter what a user of the
-- mixer would hear:
--   * output at -12 dB (normalised 1/3) meters 12 dB below the default output;
--   * bypass = "Bypass" meters like the track without the plug-in, and so does
--     the plug-in deactivated in Ardour's mixer (host bypass);
--   * the deactivation and `bypass` agree: in the VST3 they are one switch,
--     each side showing what the other set; in the LV2 the deactivation is the
--     lv2:enabled port beside `bypass`, and neither moves the other.
-- For the LV2 it picks `type`, `noisemode` and `bypass` by their labels, as a
-- user picks them from a list, and checks that the plug-in took the line or
-- mode of that label: by its saved state and by what the track meters; and
-- `dtx`, `fec` and `bridge` by their labels, checked by the saved state.
-- It also checks the channels, the latency Ardour sees and the parameters, and
-- that the preset menu lists the factory presets; the LV2's "2G Call" is loaded
-- from it and brings GSM.
-- Run through run_ardour_check.sh, which prepares HOME, the plug-in folders,
-- Ardour's VST3 cache, the LV2's labelled choices and the plug-in's line types.
--
-- usage: ardour7-lua ardour_check.lua SESSION_DIR ARG [ARG ...]
--   ARG is VST3=NAME, LV2=URI, CHOICES=FILE, TYPES=FILE or PRESETS=FILE (the
--   factory presets' names, one a line); a CHOICES file holds
--   the LV2's scale points, one "parameter<TAB>value<TAB>label" a line
--   (lv2_choices.py), a TYPES file the plug-in's line types in the order of
--   `type`, one a line (as linebird-render --list prints them)

local session_dir = arg[1]
assert(session_dir, "usage: ardour_check.lua SESSION_DIR FORMAT=ID ...")

local SAMPLE_RATE = 48000
local LATENCY = 1024     -- samples at 48 kHz
local GSM_LATENCY = 1348 -- samples at 48 kHz with GSM in the line
local SETTLE_S = 1.5     -- parameter smoothing, leveler and the peak meter's fall-off
local SAMPLE_S = 0.75    -- meter readings are averaged over this long
local GAIN_STEP_DB = -12.0
local GAIN_TOL_DB = 1.0
local BYPASS_TOL_DB = 0.5
local CHANNELS = 2
-- The JUCE parameter IDs in host order. Ardour names VST3 parameters by their
-- names ("Noise Mode") and LV2 patch parameters "property-<uri>:<id>".
local PARAM_IDS = { "bypass", "type", "quality", "dropouts", "gate", "leveler",
                    "speaker", "noise", "noisemode", "mix", "output", "codec",
                    "jitter", "drift", "dtx", "fec", "bridge" }
-- The VST3 names that are not their ID once lower-cased without spaces.
local ID_OF_NAME = { ["Clock Drift"] = "drift", ["Second Codec"] = "bridge" }
local REAL_CODECS = { "G.711", "GSM", "AMR-NB", "AMR-WB", "Opus", "Speex", "G.722", "G.729" }
-- The plug-in's own choice lists: the index it stores for each label. Those of
-- `type`, the line types, come from the TYPES file.
local CHOICES = {
  bypass = { "Active", "Bypass" },
  noisemode = { "With Signal", "Always" },
  codec = { "Modelled", table.unpack(REAL_CODECS) },
  dtx = { "Off", "On" },
  fec = { "Off", "On" },
  bridge = { "None", table.unpack(REAL_CODECS) },
}
local LINE_APART_DB = 2.0   -- each line meters the test tones at its own level
local QUIET_DB = -70.0      -- "With Signal" on silence: the noise follows the closed gate
local NOISE_DB = -50.0      -- "Always" on silence at noise 100 %: the line hisses
local SILENCE_SETTLE_S = 6.0 -- Ardour's peak meter falls 13.3 dB a second
local CYCLES_S = 0.25       -- a few audio cycles: a parameter change lands at the next one

-- The factory presets' names, from the PRESETS file.
local PRESETS = {}

local passed, failed = 0, 0

local function check(ok, what)
  if ok then
    passed = passed + 1
    print("ok     " .. what)
  else
    failed = failed + 1
    print("FAIL   " .. what)
  end
  return ok
end

local function finish()
  print(string.format("ardour_check: %d passed, %d failed", passed, failed))
  close_session()
  os.exit((failed == 0 and passed > 0) and 0 or 1)
end

local function abort(msg)
  check(false, msg)
  finish()
end

local function sleep_s(s)
  ARDOUR.LuaAPI.usleep(math.floor(s * 1000000))
end

local function fmt(x) return string.format("%.2f", x) end

---------------------------------------------------------------------------
-- engine and session: the dummy backend's "Sine Wave 1K, 1/3 Oct" device feeds
-- steady sines (1 kHz on capture 1, 1.26 kHz on capture 2, ...) to its inputs.
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
if backend:isnil() then
  print("FAIL   Ardour's dummy audio backend is not available")
  os.exit(1)
end
backend:set_device_name("Sine Wave 1K, 1/3 Oct")
backend:set_sample_rate(SAMPLE_RATE)
backend:set_buffer_size(512)
if AudioEngine:start(false) ~= 0 then
  print("FAIL   the dummy audio engine did not start")
  os.exit(1)
end
if not create_session(session_dir, "linebird", SAMPLE_RATE) or not Session then
  print("FAIL   could not create a session in " .. session_dir)
  os.exit(1)
end
Session:request_transport_speed(1.0, ARDOUR.TransportRequestSource.TRS_UI)

-- (a mono track does not test the plug-in's mono layout: Ardour keeps the
-- stereo arrangement there and feeds it one channel)
local function new_track()
  local tracks = Session:new_audio_track(CHANNELS, 2, nil, 1, "Line", -1, ARDOUR.TrackMode.Normal, false)
  if tracks:empty() then abort("could not add an audio track") end
  local track = tracks:front()
  -- input monitoring: the track passes its live input through its plug-ins
  -- whether the transport rolls or not (nothing is recorded or played from disk)
  track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
  for i = 0, CHANNELS - 1 do
    local port = track:input():audio(i)
    port:connect("system:capture_" .. (i + 1))
    if not port:connected() then abort("track input " .. (i + 1) .. " is not connected") end
  end
  return track
end

-- mean of the track meter's peak readings in dB, over its channels
local function level_db(track)
  sleep_s(SETTLE_S)
  local meter = track:peak_meter()
  local channels = meter:input_streams():n_audio()
  local sum, n = 0, 0
  local t_end = ARDOUR.LuaAPI.monotonic_time() + SAMPLE_S * 1000000
  repeat
    for ch = 0, channels - 1 do
      sum = sum + meter:meter_level(ch, ARDOUR.MeterType.MeterPeak)
      n = n + 1
    end
    sleep_s(0.05)
  until ARDOUR.LuaAPI.monotonic_time() >= t_end
  return sum / n
end

---------------------------------------------------------------------------
-- the plug-in's parameters as Ardour automation controls, keyed by JUCE ID,
-- and their IDs in the order Ardour lists them
local function plugin_controls(proc, lv2_uri)
  local au = proc:to_automatable()
  local found, order = {}, {}
  for p in au:all_automatable_params():iter() do
    local ac = au:automation_control(p, false)
    if not ac:isnil() then
      local id
      if lv2_uri then
        -- (PluginPropertyAutomation is not among Lua's AutomationType values)
        id = ac:name():match("^property%-" .. lv2_uri:gsub("%p", "%%%0") .. ":(.+)$")
      elseif p:type() == ARDOUR.AutomationType.PluginAutomation then
        id = ID_OF_NAME[ac:name()] or ac:name():lower():gsub("[^%w]", "")
      end
      -- a second control of one name would be a second "Bypass": keep the first,
      -- the order check below then fails
      if id and not found[id] then
        found[id] = ac
      end
      if id then order[#order + 1] = id end
    end
  end
  return found, order
end

-- Ardour shows VST3 parameters normalised (0..1) and LV2 patch parameters in
-- their plain range: set both from a normalised value
local function set_normalised(ac, v)
  local d = ac:desc()
  ac:set_value(d.lower + v * (d.upper - d.lower), PBD.GroupControlDisposition.NoGroup)
end

local function set_default(ac)
  ac:set_value(ac:desc().normal, PBD.GroupControlDisposition.NoGroup)
end

---------------------------------------------------------------------------
-- Choosing by label. Ardour 7 reads no scale points for LV2 patch parameters
-- (their descriptors come without scale points, not even marked as
-- enumerations), so the labels are the ones lilv reads from the bundle, the
-- data every LV2 host that lists choices goes by. Picking a label sets the
-- value its scale point carries, as a host's list does.
local function read_scale_points(path)
  local points = {}
  local file = io.open(path, "r")
  if not file then return nil end
  for line in file:lines() do
    local pid, value, label = line:match("^([^\t]+)\t([^\t]+)\t(.+)$")
    if pid then
      points[pid] = points[pid] or {}
      points[pid][label] = tonumber(value)
    end
  end
  file:close()
  return points
end

local function read_lines(path)
  local lines = {}
  local file = io.open(path, "r")
  if not file then return nil end
  for line in file:lines() do
    lines[#lines + 1] = line
  end
  file:close()
  return lines
end

local function choose(ac, points, label)
  local value = points and points[label]
  if not value then return nil end
  ac:set_value(value, PBD.GroupControlDisposition.NoGroup)
  return value
end

local function index_of(list, label)
  for i, l in ipairs(list) do
    if l == label then return i - 1 end
  end
end

-- JUCE's MemoryBlock text: "<byte count>.<6 bits a character, lowest bits first>"
local JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
local function juce_base64_decode(text)
  local count, chars = text:match("^(%d+)%.(.*)$")
  if not count then return nil end
  local bytes, acc, bits = {}, 0, 0
  for i = 1, #chars do
    local digit = JUCE_BASE64:find(chars:sub(i, i), 1, true)
    if not digit then return nil end
    acc = acc | ((digit - 1) << bits)
    bits = bits + 6
    while bits >= 8 do
      bytes[#bytes + 1] = string.char(acc & 0xff)
      acc, bits = acc >> 8, bits - 8
    end
  end
  return table.concat(bytes):sub(1, tonumber(count))
end

local BASE64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
local function base64_decode(text)
  local bytes, acc, bits = {}, 0, 0
  for i = 1, #text do
    local digit = BASE64:find(text:sub(i, i), 1, true)
    if digit then
      acc = (acc << 6) | (digit - 1)
      bits = bits + 6
      if bits >= 8 then
        bits = bits - 8
        bytes[#bytes + 1] = string.char((acc >> bits) & 0xff)
      end
    end
  end
  return table.concat(bytes)
end

-- The plug-in's state blob as Ardour saved it: the LV2's in its own state
-- folder, in JUCE's MemoryBlock text; the VST3's as the <chunk> of its
-- processor in the session file, in standard base64.
local function saved_blob(proc)
  local pid = proc:to_stateful():id():to_s()
  if proc:to_insert():type() == ARDOUR.PluginType.VST3 then
    local file = io.open(Session:path() .. "/" .. Session:snap_name() .. ".ardour", "r")
    if not file then return nil end
    local session = file:read("a")
    file:close()
    local start = session:find('<Processor id="' .. pid .. '"', 1, true)
    local chunk = start and session:match("<chunk>([^<]*)</chunk>", start)
    return chunk and base64_decode(chunk)
  end
  local newest
  for n = 1, math.huge do
    local file = io.open(string.format("%s/plugins/%s/state%d/state.ttl", Session:path(), pid, n), "r")
    if not file then break end
    newest = file:read("a")
    file:close()
  end
  return newest and juce_base64_decode(newest:match('StateString>%s*"([^"]*)"') or "")
end

-- The value of a parameter in the plug-in's own state, as Ardour saves it with
-- the session: the plug-in's answer, not Ardour's copy of what it sent.
local function stored_value(proc, pid)
  sleep_s(CYCLES_S)
  if Session:save_state("", false, false, false, false, false) ~= 0 then return nil end
  local blob = saved_blob(proc)
  return blob and tonumber(blob:match('id="' .. pid .. '"%s+value="([^"]*)"'))
end

local function show(x) return x and string.format("%g", x) or "none" end

-- picks `label` of `pid` and checks the plug-in stores it; returns the value set
local function pick(tag, proc, ctl, points, pid, label)
  local value = choose(ctl[pid], points[pid], label)
  if value == nil then
    check(false, string.format("%s: %s has no choice labelled \"%s\"", tag, pid, label))
    return nil
  end
  local want = index_of(CHOICES[pid], label)
  local got = stored_value(proc, pid)
  check(got == want, string.format("%s: %s = \"%s\" (scale point value %s) is stored as choice %s (want %d)",
                                   tag, pid, label, show(value), show(got), want))
  return value
end

local function check_parameters(tag, format, ctl, order)
  local missing = {}
  for _, pid in ipairs(PARAM_IDS) do
    if not ctl[pid] then missing[#missing + 1] = pid end
  end
  check(#missing == 0, tag .. ": exposes all " .. #PARAM_IDS .. " parameters"
        .. (#missing > 0 and (" (missing: " .. table.concat(missing, ", ") .. ")") or ""))
  if format == "VST3" then
    -- VST3 hosts address parameters by index: the order is stored in sessions;
    -- the host's bypass is `bypass` itself, so there are exactly ours
    check(table.concat(order, " ") == table.concat(PARAM_IDS, " "),
          tag .. ": exactly the " .. #PARAM_IDS .. " parameters in order (" .. table.concat(order, " ") .. ")")
  end
end

---------------------------------------------------------------------------
-- `type`: each line picked by label is stored and sounds unlike the default line
local function check_type_choices(tag, track, proc, ctl, points)
  local default = CHOICES.type[ctl.type:desc().normal + 1]
  local default_db = level_db(track)
  for _, label in ipairs({ "Walkie", "Megaphone" }) do
    if pick(tag, proc, ctl, points, "type", label) then
      local db = level_db(track)
      check(math.abs(db - default_db) >= LINE_APART_DB,
            string.format("%s: type = \"%s\" meters %s dB, %s's %s dB (want %.0f dB apart)",
                          tag, label, fmt(db), default, fmt(default_db), LINE_APART_DB))
    end
  end
  if pick(tag, proc, ctl, points, "type", default) then
    local back_db = level_db(track)
    check(math.abs(back_db - default_db) <= GAIN_TOL_DB,
          string.format("%s: type = \"%s\" again meters as before (%s vs %s dB)",
                        tag, default, fmt(back_db), fmt(default_db)))
  end
  set_default(ctl.type)
end

-- `noisemode` on silence: "With Signal" leaves the closed line quiet, "Always" hisses
local function check_noisemode_choices(tag, track, proc, ctl, points)
  for i = 0, CHANNELS - 1 do track:input():audio(i):disconnect_all() end
  ctl.noise:set_value(ctl.noise:desc().upper, PBD.GroupControlDisposition.NoGroup)
  if pick(tag, proc, ctl, points, "noisemode", "With Signal") then
    sleep_s(SILENCE_SETTLE_S)
    local db = level_db(track)
    check(db < QUIET_DB, string.format("%s: noisemode = \"With Signal\" on silence meters %s dB (want below %.0f)",
                                       tag, fmt(db), QUIET_DB))
  end
  if pick(tag, proc, ctl, points, "noisemode", "Always") then
    local db = level_db(track)
    check(db > NOISE_DB, string.format("%s: noisemode = \"Always\" on silence meters %s dB (want above %.0f)",
                                       tag, fmt(db), NOISE_DB))
  end
  set_default(ctl.noisemode)
  set_default(ctl.noise)
  for i = 0, CHANNELS - 1 do track:input():audio(i):connect("system:capture_" .. (i + 1)) end
end

-- `dtx`, `fec` and `bridge`: each label picked is the choice the plug-in stores
local function check_call_network_choices(tag, proc, ctl, points)
  for _, choice in ipairs({ { "dtx", "On" }, { "fec", "On" }, { "bridge", "AMR-WB" }, { "bridge", "G.711" } }) do
    pick(tag, proc, ctl, points, choice[1], choice[2])
  end
  for _, pid in ipairs({ "dtx", "fec", "bridge" }) do set_default(ctl[pid]) end
end

-- Ardour's deactivation is the host's bypass: the VST3's kIsBypass parameter,
-- which is `bypass` itself, or the LV2's lv2:enabled port.
local function check_host_bypass(tag, format, track, proc, ctl, dry_db)
  local pi = proc:to_insert()
  pi:enable(false)
  local off_db = level_db(track)
  check(math.abs(off_db - dry_db) <= BYPASS_TOL_DB,
        string.format("%s: deactivated in Ardour meters like no plug-in (%s vs %s dB)",
                      tag, fmt(off_db), fmt(dry_db)))
  local stored = stored_value(proc, "bypass")
  if format == "VST3" then
    check(stored == 1 and ctl.bypass:get_value() == 1,
          string.format("%s: deactivated in Ardour, the plug-in stores bypass %s and Ardour's Bypass control reads %g (want 1 and 1)",
                        tag, show(stored), ctl.bypass:get_value()))
    pi:enable(true)
    stored = stored_value(proc, "bypass")
    check(stored == 0, string.format("%s: activated again, the plug-in stores bypass %s (want 0)", tag, show(stored)))
    set_normalised(ctl.bypass, 1)
    check(not pi:enabled(), tag .. ": bypass = \"Bypass\" shows the plug-in deactivated in Ardour")
    set_default(ctl.bypass)
    check(pi:enabled(), tag .. ": bypass = \"Active\" shows it active again")
  else
    check(stored == 0, string.format("%s: deactivated in Ardour, the plug-in's own bypass stays %s (want 0)",
                                     tag, show(stored)))
    pi:enable(true)
    set_normalised(ctl.bypass, 1)
    check(pi:enabled(), tag .. ": bypass = \"Bypass\" leaves the plug-in active in Ardour")
    pi:enable(false)
    sleep_s(CYCLES_S)
    pi:enable(true)
    stored = stored_value(proc, "bypass")
    check(stored == 1, string.format("%s: deactivated and activated again in Ardour, bypass stays %s (want 1)",
                                     tag, show(stored)))
    set_default(ctl.bypass)
  end
end

---------------------------------------------------------------------------
-- The factory presets as Ardour's preset menu lists them, and, for the LV2,
-- every one loaded from it; after "2G Call" the plug-in plays GSM, stores that
-- choice and reports the GSM path's latency.
local function check_presets(tag, proc)
  local plugin = proc:to_insert():plugin(0)
  local missing = {}
  for _, name in ipairs(PRESETS) do
    if not plugin:preset_by_label(name) then missing[#missing + 1] = name end
  end
  check(#PRESETS > 0 and #missing == 0, string.format("%s: the preset menu lists the %d factory presets%s", tag,
        #PRESETS, #missing > 0 and (" (missing: " .. table.concat(missing, ", ") .. ")") or ""))
  -- Ardour 7.3, Debian 12's, deadlocks loading any VST3 preset: its load_preset holds a lock while
  -- the plug-in's controller restores the state, JUCE 7.0.5's controller calls restartComponent
  -- from setComponentState, and Ardour 7.3's restartComponent takes the same lock on any thread
  -- that is not an audio thread. Ardour 7.4 fixed it; the README's host notes say so. The host
  -- tests load every .vstpreset through the VST3 SDK's own reader instead.
  if tag == "VST3" then return end
  local failed = {}
  for _, name in ipairs(PRESETS) do
    local preset = plugin:preset_by_label(name)
    if preset and not plugin:load_preset(preset) then failed[#failed + 1] = name end
  end
  check(#failed == 0, string.format("%s: every factory preset loads%s", tag,
        #failed > 0 and (" (not: " .. table.concat(failed, ", ") .. ")") or ""))
  local two_g = plugin:preset_by_label("2G Call")
  if not two_g then return end
  check(plugin:load_preset(two_g), tag .. ": loads \"2G Call\"")
  local got = stored_value(proc, "codec")
  check(got == index_of(CHOICES.codec, "GSM"),
        string.format("%s: with \"2G Call\" the plug-in stores codec %s (want GSM, %d)", tag, show(got),
                      index_of(CHOICES.codec, "GSM")))
  local latency = 0
  for _ = 1, 20 do
    latency = proc:to_insert():signal_latency()
    if latency == GSM_LATENCY then break end
    sleep_s(0.1)
  end
  check(latency == GSM_LATENCY, string.format("%s: with \"2G Call\" reports GSM's %d samples latency (got %d)",
                                              tag, GSM_LATENCY, latency))
end

local function check_plugin(track, dry_db, format, id, points)
  local ptype = format == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
  local tag = format
  local proc = ARDOUR.LuaAPI.new_plugin(Session, id, ptype, "")
  if not check(not proc:isnil(), tag .. ": Ardour finds and instantiates '" .. id .. "'") then return end
  if not check(track:add_processor_by_index(proc, 0, nil, true) == 0, tag .. ": inserts on the track") then return end
  local pi = proc:to_insert()
  check(pi:input_streams():n_audio() == CHANNELS and pi:output_streams():n_audio() == CHANNELS,
        string.format("%s: runs %d in / %d out on the stereo track", tag,
                      pi:input_streams():n_audio(), pi:output_streams():n_audio()))
  check(pi:signal_latency() == LATENCY,
        tag .. ": reports " .. LATENCY .. " samples latency (got " .. pi:signal_latency() .. ")")

  local ctl, order = plugin_controls(proc, format == "LV2" and id or nil)
  check_parameters(tag, format, ctl, order)
  if ctl.output and ctl.bypass then
    local default_db = level_db(track)
    set_normalised(ctl.output, (GAIN_STEP_DB + 24) / 36)
    local low_db = level_db(track)
    local change = low_db - default_db
    check(math.abs(change - GAIN_STEP_DB) <= GAIN_TOL_DB,
          string.format("%s: output at -12 dB (value %.3f) changes the level by %s dB (%s -> %s dB)",
                        tag, ctl.output:get_value(), fmt(change), fmt(default_db), fmt(low_db)))

    -- bypassed, the dry input passes; output stays at -12 dB so that a bypass
    -- that still runs the chain cannot meet the dry level by chance
    local bypassed
    if points then
      bypassed = pick(tag, proc, ctl, points, "bypass", "Bypass")
    else
      set_normalised(ctl.bypass, 1)
      bypassed = true
    end
    if bypassed then
      local bypass_db = level_db(track)
      check(math.abs(bypass_db - dry_db) <= BYPASS_TOL_DB,
            string.format("%s: bypass = \"Bypass\" (value %.3f) meters like no plug-in (%s vs %s dB)",
                          tag, ctl.bypass:get_value(), fmt(bypass_db), fmt(dry_db)))
    end
    if points and pick(tag, proc, ctl, points, "bypass", "Active") then
      local active_db = level_db(track)
      check(math.abs(active_db - low_db) <= GAIN_TOL_DB,
            string.format("%s: bypass = \"Active\" meters like before (%s vs %s dB)",
                          tag, fmt(active_db), fmt(low_db)))
    end
    set_default(ctl.bypass)
    check_host_bypass(tag, format, track, proc, ctl, dry_db)
    set_default(ctl.output)
  end
  if points and ctl.type and ctl.noisemode and ctl.noise then
    check_type_choices(tag, track, proc, ctl, points)
    check_noisemode_choices(tag, track, proc, ctl, points)
  end
  if points and ctl.dtx and ctl.fec and ctl.bridge then
    check_call_network_choices(tag, proc, ctl, points)
  end
  check_presets(tag, proc)
  track:remove_processor(proc, nil, true)
end

local plugins, lv2_points = {}, nil
for i = 2, #arg do
  local key, value = arg[i]:match("^(%w+)=(.+)$")
  if key == "CHOICES" then
    lv2_points = read_scale_points(value)
    if not lv2_points then abort("cannot read the LV2's choices from " .. value) end
  elseif key == "PRESETS" then
    PRESETS = read_lines(value)
    if not PRESETS then abort("cannot read the factory presets' names from " .. value) end
  elseif key == "TYPES" then
    CHOICES.type = read_lines(value)
    if not CHOICES.type or #CHOICES.type == 0 then abort("cannot read the line types from " .. value) end
  elseif key == "VST3" or key == "LV2" then
    plugins[#plugins + 1] = { format = key, id = value }
  else
    abort("bad argument '" .. arg[i] .. "' (want VST3=NAME, LV2=URI, CHOICES=FILE, TYPES=FILE or PRESETS=FILE)")
  end
end
if lv2_points and not CHOICES.type then abort("CHOICES=FILE needs TYPES=FILE") end

local track = new_track()
local dry_db = level_db(track)
if check(dry_db > -40, "the track without plug-in meters " .. fmt(dry_db) .. " dB") then
  for _, p in ipairs(plugins) do
    check_plugin(track, dry_db, p.format, p.id, p.format == "LV2" and lv2_points or nil)
  end
end

finish()
