#!/usr/bin/env bash
# ornavel farm on a real Slurm cluster of one machine, started and stopped
# here: a clip in 4 chunks equals `ornavel render` of the same options frame
# by frame, joined by copying (FFV1, ProRes; H.264 with a keyframe at each
# chunk) and by encoding (16-bit FFV1); a killed render is tried again; a
# chunk whose node cannot see the input fails at once, and resume renders
# that chunk alone again; a damaged frame of a sequence input fails its
# chunk with the render's reason; a chunk cancelled while it renders says so;
# a killed task takes its render along, and resume with a time limit and
# retries renders it again; a killed task's chunk is queued again by the
# join within --retries, and status shows its second attempt; a part the join cannot read is flagged and
# rendered again; status --json, --wait and its exit status; clean; a bad
# option or name queues nothing; the names, throttle and join options reach
# Slurm; cancel empties the queue.
#
# Usage: FarmTest.sh ORNAVEL WORK_FOLDER
#
# It runs itself inside new process, mount and network namespaces: the
# daemons listen on 127.0.0.1 of a network nobody else shares, and when the
# test ends in any way (even killed) the namespace's end takes every process
# in it along. Within, every daemon is also stopped by its pid, pass or fail.
set -euo pipefail

source "$(dirname "$(realpath "$0")")/slurm-cluster.sh"
cluster_test_begin "$0" "$@"
cluster="$work/cluster"

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

cluster_start "$cluster" 4
cd "$work"

# An ffmpeg on PATH before the real one, which the renders of the tasks
# start as their encoder (sbatch hands the tasks the submitter's
# environment): one writing into a folder named by a file in hold/held
# waits there until that file is removed. A render held so cannot end
# before the test has done what it must while the render runs (kill it,
# cancel its job), however fast the machine. While it waits, a file of the
# same name in hold/holding says so: from then on the attempt is running
# and its chunk's .run names it, however slow the machine.
mkdir -p hold/bin hold/held hold/holding
real_ffmpeg=$(command -v ffmpeg)
cat >hold/bin/ffmpeg <<WRAPPER
#!/usr/bin/env bash
for held in "$work"/hold/held/*; do
  [ -f "\$held" ] || continue
  folder=\$(cat "\$held")
  for arg; do
    if [[ \$arg == *"\$folder"* ]]; then
      touch "$work/hold/holding/\$(basename "\$held")"
      while [ -f "\$held" ]; do sleep 0.1; done
    fi
  done
done
exec "$real_ffmpeg" "\$@"
WRAPPER
chmod +x hold/bin/ffmpeg
held_path="$work/hold/bin:$PATH"
# hold NAME FOLDER: encoders writing into FOLDER wait from now on; release
# NAME lets them go; holding NAME RUN waits until one is held and its
# chunk's RUN note is written.
hold() { echo "$2" >"hold/held/$1"; }
release() { rm -f "hold/held/$1"; }
# (The task notes the render's pid in the chunk's .run just after starting
# it, so that note may come a moment after the hold.)
holding() { wait_for 120 test -f "hold/holding/$1" && wait_for 60 test -s "$2"; }

# A small clip with sound, whose every frame differs and blurs.
ffmpeg "${quiet[@]}" -y -f lavfi -i testsrc2=s=640x360:r=24:d=1.3333 -f lavfi -i sine=f=440:r=48000:d=1.3333 \
  -c:v libx264 -pix_fmt yuv420p -c:a aac clip.mp4
options=(--mirroring Wheel --shutter-angle 180 --rotation "0:0 31:120" --center "0:200,150 31:420,210"
  --size "0:25 31:35")

"$ornavel" render -i clip.mp4 -o ref.mkv --video-codec ffv1 "${options[@]}" --quiet
mkdir ref
"$ornavel" render -i clip.mp4 -o ref/f_%04d.png --frames 0-15 "${options[@]}" --quiet

# Decoded frames of a movie, one checksum per frame; and its sound.
frame_sums() { ffmpeg "${quiet[@]}" -i "$1" -map 0:v -f framemd5 - | grep -v '^#'; }
sound_sum() { ffmpeg "${quiet[@]}" -i "$1" -map 0:a -f md5 -; }
# The Slurm job ids in what submit or resume printed.
array_of() { sed -n 's/.*as job array \([0-9]*\).*/\1/p' <<<"$1"; }
watch_of() { sed -n 's/.*watch job \([0-9]*\).*/\1/p' <<<"$1"; }
# Waits up to 30 s until Slurm has none of the jobs $@ queued or running.
ended() { wait_for 30 bash -c '[ -z "$(squeue -h -j "$1" -t PENDING,RUNNING,COMPLETING -o %i)" ]' _ "$(IFS=,; echo "$*")"; }

echo "--- the whole clip in 4 chunks to lossless FFV1 with its sound; one render killed and tried again"
mkdir movie
job=movie/farm.mkv.farm
# Chunk 0001's first render is held until it has been killed.
hold kill "$work/$job/chunks/0001.partial/"
submitted=$(PATH=$held_path "$ornavel" farm submit -i clip.mp4 -o movie/farm.mkv --video-codec ffv1 \
  "${options[@]}" --chunk 8)
echo "$submitted"
[ "$(find "$job/chunks" -maxdepth 0 -type d | wc -l)" = 1 ] || fail "no work folder beside the output"
run=$job/chunks/0001.run
holding kill "$run" || fail "chunk 0001 never started: $(cat "$job"/logs/chunk-1.log 2>/dev/null)"
pid=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["pid"])' "$run")
kill -KILL "$pid" || fail "the held render of chunk 0001 had ended before it was killed"
release kill
wait_for 120 test -f "$job/join.done" || {
  "$ornavel" farm status "$job" >&2 || true
  cat "$job"/logs/* >&2
  fail "the join never finished"
}
# The task that finished the last chunk joined by copying at once; the join
# job, which waited for the whole array, had nothing left to do. (The task
# says so once it has ended.)
ended "$(array_of "$submitted")" || fail "the array's tasks did not end"
[ "$(cat "$job"/logs/chunk-*.log | grep -c 'joined 4 chunks')" = 1 ] \
  || fail "no task of a chunk joined the movie: $(cat "$job"/logs/chunk-*.log)"
! grep -qs 'joined 4 chunks' "$job/logs/join.log" || fail "the join job joined again: $(cat "$job/logs/join.log")"
grep -q 'chunk 0001 (frames 8-15), attempt 1 of 3 .*signal 9.*; trying again' "$job/logs/chunk-1.log" \
  || fail "no retry of the killed chunk in its log: $(cat "$job/logs/chunk-1.log")"
status=$("$ornavel" farm status "$job") || fail "status of a complete job exits $?"
echo "$status"
grep -q 'chunk 0001 frames 8-15: done on .*(attempt 2 of 3)' <<<"$status" || fail "status shows no second attempt"
"$ornavel" farm status --json "$job" | python3 -c 'import json, sys
report = json.load(sys.stdin)
assert report["complete"] and not report["failed"] and not report["active"], report
assert [c["state"] for c in report["chunks"]] == ["done"] * 4, report["chunks"]
assert report["counts"]["done"] == 4 and report["framesDone"] == 32 and report["join"]["state"] == "done"' \
  || fail "status --json of the complete job"
grep -q 'chunks: 4 done, 0 running, 0 queued, 0 failed, of 4' <<<"$status" || fail "status: not all done"
grep -q 'join: done' <<<"$status" || fail "status: join not done"
[ "$(frame_sums movie/farm.mkv | wc -l)" = 32 ] || fail "the farm movie has not 32 frames"
diff <(frame_sums ref.mkv) <(frame_sums movie/farm.mkv) >/dev/null \
  || fail "the farm movie's frames differ from the single render's"
[ -n "$(sound_sum ref.mkv)" ] && [ "$(sound_sum ref.mkv)" = "$(sound_sum movie/farm.mkv)" ] \
  || fail "the farm movie's sound differs from the single render's"
[ -z "$(find movie -name '.*' -type f)" ] || fail "temporary files left: $(find movie -name '.*' -type f)"

echo "--- 16-bit frames through a join that encodes, unchanged"
"$ornavel" render -i clip.mp4 -o ref16.mkv --video-codec ffv1 --depth 16 --frames 4-11 "${options[@]}" --quiet
"$ornavel" farm submit -i clip.mp4 -o movie/deep.mkv --video-codec ffv1 --depth 16 --frames 4-11 \
  "${options[@]}" --chunk 4 --join encode
wait_for 60 test -f movie/deep.mkv.farm/join.done || fail "the 16-bit join never finished"
[ "$(frame_sums movie/deep.mkv | wc -l)" = 8 ] || fail "the 16-bit farm movie has not 8 frames"
diff <(frame_sums ref16.mkv) <(frame_sums movie/deep.mkv) >/dev/null \
  || fail "the 16-bit farm movie's frames differ from the single render's"
[ -f movie/deep.mkv.farm/chunks/0000/done.json ] && [ ! -e movie/deep.mkv.farm/chunks/0000/chunk.mkv ] \
  || fail "the lossless chunks were not removed after the join"
"$ornavel" farm status movie/deep.mkv | grep -q 'chunks: 2 done.*' || fail "status after the chunks' removal"

echo "--- joined by copying: ProRes frames as the single render's; H.264 with a keyframe at each chunk"
"$ornavel" render -i clip.mp4 -o ref.mov --frames 4-27 "${options[@]}" --quiet
"$ornavel" render -i clip.mp4 -o ref.mp4 --frames 4-27 "${options[@]}" --quiet
"$ornavel" farm submit -i clip.mp4 -o movie/copy.mov --frames 4-27 "${options[@]}" --chunk 8 >/dev/null
"$ornavel" farm submit -i clip.mp4 -o movie/copy.mp4 --frames 4-27 "${options[@]}" --chunk 8 --keep-chunks >/dev/null
for name in copy.mov copy.mp4; do
  timeout 120 "$ornavel" farm status --wait "movie/$name" >status.txt 2>progress.txt \
    || fail "status --wait of $name exits $?: $(cat status.txt progress.txt)"
  grep -q "join: done on .* is complete" status.txt || fail "status --wait of $name: $(cat status.txt)"
  [ -n "$(sound_sum "ref.${name#copy.}")" ] && [ "$(sound_sum "ref.${name#copy.}")" = "$(sound_sum "movie/$name")" ] \
    || fail "the sound of $name differs from the single render's"
done
[ -f movie/copy.mp4.farm/chunks/0002/chunk.mp4 ] || fail "the kept parts of copy.mp4 are not in its container"
[ ! -e movie/copy.mov.farm/chunks/0002/chunk.mov ] || fail "the parts of copy.mov were not removed after the join"
diff <(frame_sums ref.mov) <(frame_sums movie/copy.mov) >/dev/null \
  || fail "the ProRes frames joined by copying differ from the single render's"
keyframes=$(ffprobe -v error -select_streams v:0 -show_entries packet=flags -of csv=p=0 movie/copy.mp4 \
  | grep -n K | cut -d: -f1 | tr '\n' ' ')
[ "$keyframes" = "1 9 17 " ] || fail "the H.264 joined by copying has keyframes at packets $keyframes, not 1 9 17"
packet_times() { ffprobe -v error -select_streams v:0 -show_entries packet=pts -of csv=p=0 "$1" | sort -n; }
diff <(packet_times ref.mp4) <(packet_times movie/copy.mp4) >/dev/null \
  || fail "the H.264 joined by copying has other frame times than the single render"

echo "--- a sequence; a node that cannot see the input; resume renders only that chunk"
mkdir seq
submitted=$("$ornavel" farm submit -i clip.mp4 -o seq/f_%04d.png --frames 0-15 "${options[@]}" --chunk 4 \
  --sbatch-arg=--hold)
echo "$submitted"
array=$(array_of "$submitted")
[ -n "$array" ] || fail "no array id in: $submitted"
job=seq/f_%04d.png.farm
# The watch job that queues killed tasks' chunks again is held too, and
# runs once the array has ended.
watch=$(watch_of "$submitted")
[ -n "$watch" ] || fail "no watch job in: $submitted"
scontrol release "$watch" "${array}_0" "${array}_1" "${array}_3"
for chunk in 0000 0001 0003; do
  wait_for 60 test -f "$job/chunks/$chunk/done.json" || fail "chunk $chunk did not finish"
done
mv clip.mp4 hidden.mp4
scontrol release "${array}_2"
wait_for 60 grep -qs "cannot see the input" "$job/logs/chunk-2.log" || fail "chunk 2 did not fail on the input"
grep -q 'attempt' "$job/logs/chunk-2.log" && fail "a chunk that cannot see the input was tried again"
wait_for 30 bash -c "squeue -h -j $array -t all -o %T | grep -q FAILED" || fail "chunk 2's task did not fail"
# A chunk that failed before any attempt is not the watch job's to retry.
ended "$watch" || fail "the watch job did not end"
grep -q 'chunks 0002 did not finish' "$job/logs/watch.log" || fail "the watch job's log: $(cat "$job/logs/watch.log")"
status=$("$ornavel" farm status "$job") && fail "status of a job with a failed chunk exits 0"
[ $? = 4 ] || fail "status of a job with a failed chunk exits other than 4"
echo "$status"
grep -q 'chunks: 3 done, 0 running, 0 queued, 1 failed, of 4' <<<"$status" || fail "status after the failure"
grep -q 'chunk 0002 frames 8-11: failed on .*cannot see the input' <<<"$status" || fail "status hides the cause"
grep -q 'ornavel farm resume' <<<"$status" || fail "status does not point to resume"
mv hidden.mp4 clip.mp4
before=$(stat -c '%n %i %y' seq/f_00{00..07}.png seq/f_00{12..15}.png)
resumed=$("$ornavel" farm resume "$array")
echo "$resumed"
grep -q 'resubmitted 1 of 4 chunks (0002)' <<<"$resumed" || fail "resume did not queue chunk 0002 alone"
resumedArray=$(array_of "$resumed")
# Every sbatch of the job takes the same --sbatch-arg, --hold too.
scontrol release "$resumedArray" "$(watch_of "$resumed")"
wait_for 60 test -f "$job/chunks/0002/done.json" || fail "chunk 0002 did not finish after resume"
[ "$(squeue -h -j "$resumedArray" -t all -o %K)" = 2 ] || fail "the resumed array is not chunk 2 alone"
[ "$before" = "$(stat -c '%n %i %y' seq/f_00{00..07}.png seq/f_00{12..15}.png)" ] \
  || fail "resume wrote frames of chunks that were finished"
for frame in $(seq -f %04g 0 15); do
  cmp -s "ref/f_$frame.png" "seq/f_$frame.png" || fail "frame $frame differs from the single render's"
done
ended "$resumedArray" "$(watch_of "$resumed")" || fail "the resumed jobs did not end"
grep -q 'nothing to resume' <<<"$("$ornavel" farm resume "$job")" || fail "a second resume found work"

echo "--- a sequence input with a damaged frame: its chunk fails with the render's reason, the others finish"
mkdir frames damaged
ffmpeg "${quiet[@]}" -i clip.mp4 -frames:v 8 -start_number 0 frames/f_%04d.png
head -c 200 frames/f_0005.png >frames/cut.png && mv frames/cut.png frames/f_0005.png
submitted=$("$ornavel" farm submit -i frames/f_%04d.png -o damaged/f_%04d.png --chunk 4 --retries 0)
array=$(array_of "$submitted")
# status --wait follows the job to its end and says it failed.
status=$(timeout 60 "$ornavel" farm status --wait damaged/f_%04d.png 2>/dev/null) \
  && fail "status --wait of a job with a failed chunk exits 0"
[ $? = 4 ] || fail "status --wait of a job with a failed chunk exits other than 4"
[ -z "$(squeue -h -j "$array" -t PENDING,RUNNING,COMPLETING -o %i)" ] || fail "status --wait ended before the tasks"
[ -f damaged/f_%04d.png.farm/chunks/0000/done.json ] || fail "the whole chunk of the sequence input did not finish"
echo "$status"
grep -q 'chunk 0001 frames 4-7: failed on .* after 1 attempt: ornavel render exited with status 2: cannot read the input image ".*f_0005.png"' <<<"$status" \
  || fail "status does not give the render's reason"

echo "--- cancelled while a chunk renders: the chunk was stopped, not failed, and no movie appears"
job=movie/stopped.mkv.farm
# The render is held until the cancel has ended it, so that it cannot finish
# first however fast it is.
hold cancel "$work/$job/chunks/0000.partial/"
submitted=$(PATH=$held_path "$ornavel" farm submit -i clip.mp4 -o movie/stopped.mkv --video-codec ffv1 \
  "${options[@]}" --chunk 32)
grep -q '^submitted 1 chunk of up to 32 frames' <<<"$submitted" || fail "submit's count: $submitted"
array=$(array_of "$submitted")
holding cancel "$job/chunks/0000.run" || fail "the chunk of the cancelled job never started"
"$ornavel" farm cancel movie/stopped.mkv | grep -q 'cancelled jobs' || fail "cancel did not cancel the running job"
wait_for 30 test -f "$job/chunks/0000.failed" || fail "the stopped chunk left no note"
release cancel
wait_for 30 bash -c "[ -z \"\$(squeue -h -j $array -t PENDING,RUNNING,COMPLETING -o %i)\" ]" \
  || fail "the cancelled task did not end"
status=$("$ornavel" farm status movie/stopped.mkv) && fail "status of a cancelled job exits 0"
echo "$status"
grep -q 'chunk 0000 frames 0-31: stopped on .* during attempt 1 (cancelled)' <<<"$status" \
  || fail "status does not say the chunk was cancelled"
grep -q 'chunks: 0 done, 0 running, 0 queued, 0 failed, 1 cancelled, of 1' <<<"$status" \
  || fail "status does not count the chunk as cancelled"
! grep -q 'trying again\|module reported' "$job/logs/chunk-0.log" || fail "the stopped chunk's log: $(cat "$job/logs/chunk-0.log")"
[ ! -e movie/stopped.mkv ] || fail "the cancelled job wrote its movie"

echo "--- a killed task takes its render along; resume with a time limit and retries renders the chunk again"
job=movie/orphan.mkv.farm
hold orphan "$work/$job/chunks/0000.partial/"
submitted=$(PATH=$held_path "$ornavel" farm submit -i clip.mp4 -o movie/orphan.mkv --video-codec ffv1 \
  "${options[@]}" --frames 0-7 --chunk 8 --retries 0)
array=$(array_of "$submitted")
holding orphan "$job/chunks/0000.run" || fail "the chunk of the killed task never started"
render=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["pid"])' "$job/chunks/0000.run")
task=$(awk '{print $4}' "/proc/$render/stat")
kill -KILL "$task" || fail "the task of the held render had ended"
gone() { [ ! -e "/proc/$1" ] || grep -q '^State:.*Z' "/proc/$1/status"; }
wait_for 30 gone "$render" || fail "the render outlived its killed task"
release orphan
# The join finds the chunk unfinished, with no attempt left, and fails.
status=$(timeout 60 "$ornavel" farm status --wait "$job" 2>/dev/null) \
  && fail "status of a job whose task was killed exits 0"
echo "$status"
grep -q 'chunk 0000 frames 0-7: its task ended .* during attempt 1, its render with it' <<<"$status" \
  || fail "status does not say the task was killed"
resumed=$("$ornavel" farm resume "$job" --time=10 --retries 1)
grep -q 'resubmitted 1 of 1 chunks (0000)' <<<"$resumed" || fail "resume after the killed task: $resumed"
[ "$(squeue -h -j "$(array_of "$resumed")" -t all -o %l | head -1)" = 10:00 ] || fail "resume --time was not given"
python3 -c 'import json, sys
job = json.load(open(sys.argv[1]))
assert job["retries"] == 1 and "--time=10" in job["sbatchArguments"], job' "$job/job.json" \
  || fail "resume did not keep its --time and --retries"
timeout 60 "$ornavel" farm status --wait "$job" >/dev/null 2>&1 || fail "the resumed job did not complete"

echo "--- a killed task's chunk is queued again by the join; the movie equals the single render"
"$ornavel" render -i clip.mp4 -o ref-16.mkv --video-codec ffv1 "${options[@]}" --frames 0-15 --quiet
job=movie/retried.mkv.farm
# Chunk 0001's renders are held, the first until its task was killed, the
# second until status has seen it run.
hold retry "$work/$job/chunks/0001.partial/"
submitted=$(PATH=$held_path "$ornavel" farm submit -i clip.mp4 -o movie/retried.mkv --video-codec ffv1 \
  "${options[@]}" --frames 0-15 --chunk 8 --retries 1)
join=$(sed -n 's/.*and join \([0-9]*\).*/\1/p' <<<"$submitted")
holding retry "$job/chunks/0001.run" || fail "chunk 0001 of the retried job never started"
render=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["pid"])' "$job/chunks/0001.run")
kill -KILL "$(awk '{print $4}' "/proc/$render/stat")" || fail "the task of the held render had ended"
wait_for 30 gone "$render" || fail "the render outlived its killed task"
second() { python3 -c 'import json,sys; assert json.load(open(sys.argv[1]))["attempt"] == 2' "$1" 2>/dev/null; }
wait_for 120 second "$job/chunks/0001.run" || {
  "$ornavel" farm status "$job" >&2 || true
  fail "the killed task's chunk was not queued again: $(cat "$job"/logs/join.log 2>/dev/null)"
}
# The join that queued it has noted the new array in job.json and ended.
ended "$join" || fail "the join that queued the chunk again did not end"
status=$("$ornavel" farm status "$job") || fail "status of a job whose chunk is tried again exits $?"
grep -q 'chunk 0001 frames 8-15: running on .*, attempt 2 of 2' <<<"$status" || fail "status hides the retry: $status"
grep -q 'queued again as job array [0-9]*: chunk 0001 (its task ended FAILED on farmnode during attempt 1): attempt 2 of 2' \
  "$job/logs/join.log" || fail "the join's log does not say it queued the chunk again: $(cat "$job/logs/join.log")"
grep -q 'chunk 0001 (frames 8-15) queued again after its task ended FAILED on farmnode during attempt 1: attempt 2 of 2' \
  "$job/logs/chunk-1.log" || fail "the chunk's log does not say why it runs again: $(cat "$job/logs/chunk-1.log")"
release retry
status=$(timeout 120 "$ornavel" farm status --wait "$job" 2>/dev/null) || fail "the retried job did not complete: $status"
echo "$status"
grep -q 'chunk 0001 frames 8-15: done on .*(attempt 2 of 2)' <<<"$status" || fail "status of the retried chunk"
diff <(frame_sums ref-16.mkv) <(frame_sums movie/retried.mkv) >/dev/null \
  || fail "the movie of the retried job differs from the single render's"

echo "--- a done chunk whose part the join cannot read is flagged, and resume renders it again"
submitted=$("$ornavel" farm submit -i clip.mp4 -o movie/damaged.mkv --video-codec ffv1 "${options[@]}" \
  --frames 0-15 --chunk 8 --join-sbatch-arg=--hold)
join=$(sed -n 's/.*and join \([0-9]*\).*/\1/p' <<<"$submitted")
job=movie/damaged.mkv.farm
wait_for 60 test -f "$job/chunks/0001/done.json" -a -f "$job/chunks/0000/done.json" || fail "the chunks did not finish"
head -c 3000 "$job/chunks/0001/chunk.mkv" >cut.mkv && mv cut.mkv "$job/chunks/0001/chunk.mkv"
scontrol release "$join"
status=$(timeout 60 "$ornavel" farm status --wait "$job" 2>/dev/null) && fail "a join that failed exits 0"
echo "$status"
grep -q "chunk 0001 frames 8-15: done on .*, but the join cannot read its part" <<<"$status" \
  || fail "status does not flag the unreadable part"
grep -q "join: failed on .*chunk 0001's part .*: ornavel farm resume .* renders it again" <<<"$status" \
  || fail "the join's failure does not name the part and the fix"
resumed=$("$ornavel" farm resume "$job")
grep -q 'resubmitted 1 of 2 chunks (0001)' <<<"$resumed" || fail "resume did not render the unreadable part: $resumed"
scontrol release "$(sed -n 's/.*join \([0-9]*\).*/\1/p' <<<"$resumed")"
timeout 60 "$ornavel" farm status --wait "$job" >/dev/null 2>&1 || fail "the resumed job did not complete"
diff <(frame_sums ref-16.mkv) <(frame_sums movie/damaged.mkv) >/dev/null \
  || fail "the resumed movie's frames differ from the single render's"

echo "--- clean removes the work folder of a complete job, and of another only when forced"
"$ornavel" farm clean movie/copy.mov | grep -q 'removed' && [ ! -e movie/copy.mov.farm ] && [ -f movie/copy.mov ] \
  || fail "clean did not remove the complete job's work folder alone"
"$ornavel" farm clean movie/stopped.mkv 2>err.txt && fail "clean removed an incomplete job"
grep -q 'is not complete' err.txt && [ -d movie/stopped.mkv.farm ] || fail "clean of an incomplete job: $(cat err.txt)"
"$ornavel" farm clean --force movie/stopped.mkv >/dev/null && [ ! -e movie/stopped.mkv.farm ] \
  || fail "clean --force did not remove the incomplete job"

echo "--- a bad option queues nothing; cancel empties the queue"
queued=$(squeue -h -t all -o %i | wc -l)
if "$ornavel" farm submit -o bad.mp4 --frames 0-9 --size 5000 2>err.txt; then fail "a bad --size was queued"; fi
grep -q 'Size: 5000 is outside' err.txt || fail "the refusal does not name the size: $(cat err.txt)"
[ "$(squeue -h -t all -o %i | wc -l)" = "$queued" ] && [ ! -e bad.mp4.farm ] || fail "a refused submit queued work"
if "$ornavel" farm submit -o many_%04d.png --frames 0-1200 --chunk 1 2>err.txt; then fail "1201 chunks were queued"; fi
grep -q 'highest index is 1200; Slurm.s MaxArraySize' err.txt && [ ! -e many_%04d.png.farm ] \
  || fail "too many chunks: $(cat err.txt)"
if "$ornavel" farm submit -o 'back\slash.mp4' --frames 0-9 2>err.txt; then fail "a backslash was queued"; fi
grep -q 'Slurm takes a backslash in a file name as an escape' err.txt && [ ! -e 'back\slash.mp4.farm' ] \
  || fail "a backslash in the name: $(cat err.txt)"
if PATH=/nowhere "$ornavel" farm submit -o nosbatch.mp4 --frames 0-9 2>err.txt; then fail "submit without sbatch"; fi
grep -q 'sbatch' err.txt && [ ! -e nosbatch.mp4.farm ] || fail "submit without sbatch: $(cat err.txt)"
# What submit says to type next pastes into a shell as it is, whatever the
# name holds.
held="held 'it' \$HOME.mp4"
submitted=$("$ornavel" farm submit -o "$held" --frames 0-9 --chunk 5 --sbatch-arg=--hold --max-running 1 \
  --sbatch-arg=--job-name=mine --join-sbatch-arg=--comment=joinonly)
array=$(array_of "$submitted")
join=$(sed -n 's/.*and join \([0-9]*\).*/\1/p' <<<"$submitted")
[ "$(squeue -h -j "$array" -o %j | sort -u)" = mine ] || fail "the user's --job-name was not kept"
scontrol show job "$array" | grep -q 'ArrayTaskThrottle=1' || fail "--max-running did not throttle the array"
[ "$(squeue -h -j "$join" -o %k)" = joinonly ] && [ "$(squeue -h -j "$array" -o %k | sort -u)" = "(null)" ] \
  || fail "--join-sbatch-arg did not go to the join alone"
see=$(sed -n 's/^see it with: ornavel //p' <<<"$submitted")
[ -n "$see" ] && eval "\"\$ornavel\" $see" | grep -q "farm job $work/$held.farm" \
  || fail "the status command submit printed does not paste: $submitted"
grep -q '^submitted 2 chunks of up to 5 frames' <<<"$submitted" || fail "submit's count: $submitted"
"$ornavel" farm cancel "$held" | grep -q 'cancelled jobs' || fail "cancel did not cancel"
wait_for 30 bash -c '[ -z "$(squeue -h -t PENDING,RUNNING -o %i)" ]' || fail "jobs left after cancel"

echo "--- the cluster stops"
pids=$(cut -d= -f2 "$cluster/pids")
cluster_stop "$cluster"
for pid in $pids; do
  ! kill -0 "$pid" 2>/dev/null || fail "daemon $pid still runs"
done
echo "PASS"
