-- Ardour's headless Lua session (ardour7-lua): a new session in the folder arg[1] with one stereo
-- track and Fenmo's VST3 on it, then each factory preset of the folder arg[2] loaded the way
-- Ardour's preset menu loads it (Plugin:load_preset). Prints one line per preset; saves the
-- session when arg[3] is "save".
local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
assert (backend, "Ardour has no dummy audio backend")
AudioEngine:set_sample_rate (48000)
AudioEngine:start (false)
local s = create_session (arg[1], "fenmo", 48000)
assert (s, "could not create a session in " .. arg[1])
local tracks = s:new_audio_track (2, 2, nil, 1, "Fenmo", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local track = tracks:front ()
local proc = ARDOUR.LuaAPI.new_plugin (s, "Fenmo", ARDOUR.PluginType.VST3, "")
assert (not proc:isnil (), "Ardour does not know Fenmo's VST3 (scanned?)")
assert (track:add_processor_by_index (proc, 0, nil, true) == 0, "Ardour could not add Fenmo to the track")
local plug = proc:to_insert ():plugin (0)
local loaded, failed = 0, 0
local list = io.popen ('ls "' .. arg[2] .. '"')
for file in list:lines () do
  local label = file:gsub ("%.vstpreset$", "")
  local preset = plug:preset_by_label (label)
  io.write ("loading " .. label .. " ... ")
  io.stdout:flush ()
  if preset ~= nil and plug:load_preset (preset) then
    print ("loaded")
    loaded = loaded + 1
  else
    print ("FAILED")
    failed = failed + 1
  end
  io.stdout:flush ()
end
list:close ()
print ("presets loaded: " .. loaded .. ", failed: " .. failed)
if arg[3] == "save" then s:save_state ("", false, false, false, false, false) end
close_session ()
if failed > 0 or loaded == 0 then os.exit (1) end
quit ()
