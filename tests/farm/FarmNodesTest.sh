#!/usr/bin/env bash
# ornavel farm on Slurm clusters of 1, 2 and 4 nodes on this one machine,
# each node a slurmd in a network namespace of its own on a bridge, bound to
# its share of the CPUs, under TaskPlugin=task/affinity (each task bound to
# the CPUs Slurm gave it): the chunks spread over every node, and the farm's
# movies equal `ornavel render` of the same options on this machine: H.264
# joined by one encode frame for frame, ProRes and FFV1 joined by copying
# the whole file's frames.
#
# Usage: FarmNodesTest.sh ORNAVEL WORK_FOLDER
#
# As FarmTest.sh, it runs itself inside new process, mount and network
# namespaces, and stops every daemon by its pid, pass or fail.
set -euo pipefail

source "$(dirname "$(realpath "$0")")/slurm-cluster.sh"
cluster_test_begin "$0" "$@"
cd "$work"

# A small clip with sound whose every frame differs.
ffmpeg "${quiet[@]}" -y -f lavfi -i testsrc2=s=320x180:r=24:d=1 -f lavfi -i sine=f=440:r=48000:d=1 \
  -c:v libx264 -pix_fmt yuv420p -c:a aac clip.mp4
options=(--mirroring Wheel --rotation "0:0 23:90" --size "0:25 23:35")
frame_sums() { ffmpeg "${quiet[@]}" -i "$1" -map 0:v -f framemd5 - | grep -v '^#'; }
sound_sum() { ffmpeg "${quiet[@]}" -i "$1" -map 0:a -f md5 -; }

# Each movie as the farm writes it (the join's way, the name), and the local
# render it must equal.
jobs=("encode h264.mp4" "copy prores.mov" "copy ffv1.mkv")
for entry in "${jobs[@]}"; do
  name=${entry#* }
  codec=${name%.*}
  "$ornavel" render -i clip.mp4 -o "ref-$name" --video-codec "$codec" "${options[@]}" --quiet
done

export CLUSTER_TASK_PLUGIN=task/affinity
for nodes in 1 2 4; do
  echo "--- $nodes nodes"
  cluster=$work/cluster$nodes
  cluster_start "$cluster" 0 "$nodes"
  mkdir "out$nodes"
  # A whole node for each chunk spreads the chunks over the nodes; one node
  # takes them side by side.
  spread=()
  ((nodes == 1)) || spread=(--sbatch-arg=--exclusive)
  for entry in "${jobs[@]}"; do
    join=${entry%% *}
    name=${entry#* }
    "$ornavel" farm submit -i clip.mp4 -o "out$nodes/$name" --video-codec "${name%.*}" "${options[@]}" \
      --chunk 6 --join "$join" "${spread[@]}" >/dev/null
  done
  for entry in "${jobs[@]}"; do
    name=${entry#* }
    timeout 120 "$ornavel" farm status --wait "out$nodes/$name" >status.txt 2>/dev/null \
      || fail "$name on $nodes nodes: $(cat status.txt)"
    cat status.txt >>"statuses$nodes.txt"
    diff <(frame_sums "ref-$name") <(frame_sums "out$nodes/$name") >/dev/null \
      || fail "$name on $nodes nodes: the frames differ from the local render's"
    [ "$(sound_sum "ref-$name")" = "$(sound_sum "out$nodes/$name")" ] \
      || fail "$name on $nodes nodes: the sound differs from the local render's"
  done
  # The first array's chunks, pending at once, start side by side on every
  # idle node.
  used=$(sed -n 's/.*done on \(farmnode[0-9]*\) in .*/\1/p' "statuses$nodes.txt" | sort -u | wc -l)
  [ "$used" = "$nodes" ] || fail "the chunks ran on $used of $nodes nodes: $(cat "statuses$nodes.txt")"
  cluster_stop "$cluster"
  cluster=
done
echo "PASS"
