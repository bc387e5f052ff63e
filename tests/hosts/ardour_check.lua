-- Hosts VX Linebird in a headless Ardour 7 session (ardour7-lua, dummy audio
-- backend) on a stereo track, and checks by the track meter what a user of the
-- mixer would hear:
--   * output at -12 dB (normalised 1/3) meters 12 dB below the default output;
--   * bypass = "Bypass" meters like the track without the plug-in, and so does
--     the plug-in deactivated in Ardour's mixer (host bypass).
-- It also checks the channels, the latency Ardour sees and the parameters.
-- Run through run_ardour_check.sh, which prepares HOME, the plug-in folders and
-- Ardour's VST3 cache.
--
-- usage: ardour7-lua ardour_check.lua SESSION_DIR FORMAT=ID [FORMAT=ID ...]
--   FORMAT is VST3 (ID = plug-in name) or LV2 (ID = plug-in URI)

local session_dir = arg[1]
assert(session_dir, "usage: ardour_check.lua SESSION_DIR FORMAT=ID ...")

local SAMPLE_RATE = 48000
local LATENCY = 1024     -- samples at 48 kHz
local SETTLE_S = 1.5     -- parameter smoothing, leveler and the peak meter's fall-off
local SAMPLE_S = 0.75    -- meter readings are averaged over this long
local GAIN_STEP_DB = -12.0
local GAIN_TOL_DB = 1.0
local BYPASS_TOL_DB = 0.5
local CHANNELS = 2
-- The JUCE parameter IDs in host order. Ardour names VST3 parameters by their
-- names ("Noise Mode") and LV2 patch parameters "property-<uri>:<id>".
local PARAM_IDS = { "bypass", "type", "quality", "dropouts", "gate", "leveler",
                    "speaker", "noise", "noisemode", "mix", "output" }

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
        id = ac:name():lower():gsub("[^%w]", "")
      end
      -- JUCE's VST3 wrapper appends a host "Bypass" of its own: keep the first
      if id and not found[id] then
        found[id] = ac
        order[#order + 1] = id
      end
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

local function check_parameters(tag, format, ctl, order)
  local missing = {}
  for _, pid in ipairs(PARAM_IDS) do
    if not ctl[pid] then missing[#missing + 1] = pid end
  end
  check(#missing == 0, tag .. ": exposes all 11 parameters"
        .. (#missing > 0 and (" (missing: " .. table.concat(missing, ", ") .. ")") or ""))
  if format == "VST3" then
    -- VST3 hosts address parameters by index: the order is stored in sessions
    local first = {}
    for i = 1, #PARAM_IDS do first[i] = order[i] or "-" end
    check(table.concat(first, " ") == table.concat(PARAM_IDS, " "),
          tag .. ": parameter order (" .. table.concat(first, " ") .. ")")
  end
end

---------------------------------------------------------------------------
local function check_plugin(track, dry_db, format, id)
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
    set_normalised(ctl.bypass, 1)
    local bypass_db = level_db(track)
    check(math.abs(bypass_db - dry_db) <= BYPASS_TOL_DB,
          string.format("%s: bypass=Bypass (value %.3f) meters like no plug-in (%s vs %s dB)",
                        tag, ctl.bypass:get_value(), fmt(bypass_db), fmt(dry_db)))
    set_default(ctl.bypass)

    -- Ardour's deactivate is the host bypass (VST3 kIsBypass, LV2 lv2:enabled)
    pi:enable(false)
    local off_db = level_db(track)
    check(math.abs(off_db - dry_db) <= BYPASS_TOL_DB,
          string.format("%s: deactivated in Ardour meters like no plug-in (%s vs %s dB)",
                        tag, fmt(off_db), fmt(dry_db)))
    pi:enable(true)
    set_default(ctl.output)
  end
  track:remove_processor(proc, nil, true)
end

local plugins = {}
for i = 2, #arg do
  local format, id = arg[i]:match("^(%w+)=(.+)$")
  if format ~= "VST3" and format ~= "LV2" then abort("bad argument '" .. arg[i] .. "' (want VST3=NAME or LV2=URI)") end
  plugins[#plugins + 1] = { format = format, id = id }
end

local track = new_track()
local dry_db = level_db(track)
if check(dry_db > -40, "the track without plug-in meters " .. fmt(dry_db) .. " dB") then
  for _, p in ipairs(plugins) do
    check_plugin(track, dry_db, p.format, p.id)
  end
end

finish()
