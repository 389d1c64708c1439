# A single-machine Slurm cluster for tests, sourced by a test script.
#
#   cluster_start FOLDER CPUS   munged, slurmctld and slurmd with everything in
#                               FOLDER (key, config, state, spool, logs); exports
#                               SLURM_CONF so sbatch, squeue, sacct and scancel
#                               talk to it; returns once the node is idle.
#   cluster_start FOLDER 0 N    the same with N nodes, each slurmd in a network
#                               namespace of its own on a bridge (10.254.0.1x),
#                               bound to its share of the CPUs this process may
#                               use (split in N runs), which it offers as its
#                               CPUs; CLUSTER_TASK_PLUGIN (default task/none)
#                               names the TaskPlugin, e.g. task/affinity;
#                               CLUSTER_CONF_EXTRA, lines added to slurm.conf
#                               (a later line of a name wins).
#   cluster_stop FOLDER         stops every daemon cluster_start started, by the
#                               pid it wrote into FOLDER/pids, jobs first.
#   cluster_test_begin "$0" "$@"  the start of a test script: namespaces,
#                               ShellTest.sh, ornavel and a fresh work folder,
#                               and the cluster in $cluster stopped at the end.
#
# Call it from inside a network and process namespace of its own (see
# FarmTest.sh): the daemons listen on 127.0.0.1 there, where nothing outside
# the namespace reaches them and no port can collide with another test run,
# and the namespace's end takes with it anything a stop could not reach.

cluster_log() { echo "cluster: $*" >&2; }

# Runs the test script $1 (with the arguments after it) again inside new
# process, mount and network namespaces, at most 400 s, unless it runs there
# already; exits 77 (skipped) where they or virtual network devices cannot
# be made. The daemons then listen in a network nobody else shares, and
# when the test ends in any way (even killed) the namespace's end takes
# every process in it along.
cluster_enter_namespaces() {
  [ "${ORNAVEL_FARM_INSIDE:-}" != 1 ] || return 0
  if [ "$(id -u)" != 0 ] || ! unshare --pid --net --mount --fork bash -c \
    'ip link add farm0 type veth peer name farm1 && ip link add farmbr type bridge' 2>/dev/null; then
    echo "SKIPPED: a test cluster needs root, new namespaces and virtual network devices" >&2
    exit 77
  fi
  export ORNAVEL_FARM_INSIDE=1
  exec timeout --kill-after=20 400 unshare --pid --net --mount --fork --kill-child=SIGTERM --mount-proc \
    bash "$@"
}

# The start of a cluster test run as `bash SCRIPT ORNAVEL WORK_FOLDER`, called
# as `cluster_test_begin "$0" "$@"`: runs the script again inside namespaces
# of its own (cluster_enter_namespaces), takes up ShellTest.sh, sets ornavel
# (absolute) and work (a fresh, empty folder, absolute), and stops the
# cluster in $cluster, when one is set there, however the script ends.
cluster_test_begin() {
  cluster_enter_namespaces "$@"
  source "$(dirname "${BASH_SOURCE[0]}")/../support/ShellTest.sh"
  ornavel=$(realpath "$2")
  work=$3
  rm -rf "$work"
  mkdir -p "$work"
  work=$(realpath "$work")
  cluster=
  trap cluster_test_end EXIT
  trap 'exit 143' TERM INT HUP
}

cluster_test_end() {
  local status=$?
  [ -z "$cluster" ] || cluster_stop "$cluster"
  exit $status
}

# Starts a daemon in the foreground mode of its own, in the background, and
# notes its pid (one name=pid line per daemon) before anything can fail.
cluster_daemon() {
  local folder=$1 name=$2
  shift 2
  "$@" >>"$folder/log/$name.out" 2>&1 &
  echo "$name=$!" >>"$folder/pids"
}

# The glibc resolver skips every address family whose only addresses sit on
# a loopback device, and then cannot resolve even "127.0.0.1" for Slurm: a
# pair of virtual devices with a private address, joined only to each other,
# gives the namespace an IPv4 address that leads nowhere.
cluster_network() {
  ip link set lo up
  ip link add farm0 type veth peer name farm1
  ip addr add 10.254.254.1/32 dev farm0
  ip link set farm0 up
  ip link set farm1 up
}

# The bridge the nodes' namespaces hang on, with the controller's address.
cluster_bridge() {
  ip link set lo up
  ip link del farmbr 2>/dev/null || true
  ip link add farmbr type bridge
  ip addr add 10.254.0.1/24 dev farmbr
  ip link set farmbr up
}

# The CPUs this process may use, split into $1 runs as even as they go: one
# taskset list a line.
cluster_shares() {
  python3 -c 'import os, sys
cpus = sorted(os.sched_getaffinity(0))
n = int(sys.argv[1])
for k in range(n):
    share = cpus[len(cpus) * k // n:len(cpus) * (k + 1) // n] or cpus[-1:]
    print(",".join(map(str, share)))' "$1"
}

# Node $2 of the cluster in $1: a slurmd bound to the CPUs $3, in a network
# namespace of its own joined to the bridge by a pair of virtual devices.
cluster_node() {
  local folder=$1 i=$2 share=$3
  # The namespace's side waits (a few seconds at most) for its device.
  cluster_daemon "$folder" "slurmd$i" taskset -c "$share" unshare --net -- bash -c '
    for _ in $(seq 1 100); do ip link show n'"$i"' >/dev/null 2>&1 && break; sleep 0.05; done
    ip link set lo up
    ip addr add 10.254.0.'"$((10 + i))"'/24 dev n'"$i"'
    ip link set n'"$i"' up
    exec slurmd -D -f "$SLURM_CONF" -N farmnode'"$i"
  local pid=${!}
  local own
  own=$(readlink /proc/self/ns/net)
  for _ in $(seq 1 100); do
    [ "$(readlink "/proc/$pid/ns/net" 2>/dev/null)" != "$own" ] && break
    sleep 0.05
  done
  # A device of the same name may outlive a namespace that has just ended.
  ip link del "b$i" 2>/dev/null || true
  ip link add "b$i" type veth peer name "n$i"
  ip link set "n$i" netns "$pid"
  ip link set "b$i" master farmbr
  ip link set "b$i" up
}

cluster_start() {
  local folder=$1 cpus=$2 nodes=${3:-}
  mkdir -p "$folder"/{munge,state,spool/farmnode,log}
  chmod 700 "$folder" "$folder/munge"
  : >"$folder/pids"
  if [ -n "$nodes" ]; then
    cluster_bridge
  else
    cluster_network
  fi

  dd if=/dev/urandom of="$folder/munge/munge.key" bs=1024 count=1 status=none
  chmod 600 "$folder/munge/munge.key"
  cluster_daemon "$folder" munged munged --foreground --force --key-file="$folder/munge/munge.key" \
    --socket="$folder/munge/socket" --pid-file="$folder/munge/pid" --log-file="$folder/log/munged.log" \
    --seed-file="$folder/munge/seed"
  local i
  for i in $(seq 1 50); do
    [ -S "$folder/munge/socket" ] && break
    sleep 0.1
  done
  [ -S "$folder/munge/socket" ] || { cluster_log "munged did not start"; return 1; }

  # One node listens on 127.0.0.1 alone; several listen on every address of
  # namespaces nobody else shares, the controller's and each node's.
  local controller=127.0.0.1 binding=CommunicationParameters=NoInAddrAny,NoCtldInAddrAny plugin=${CLUSTER_TASK_PLUGIN:-task/none}
  local nodeLines partition=farmnode
  if [ -n "$nodes" ]; then
    controller=10.254.0.1
    binding="# CommunicationParameters: every address"
    local i=0 share
    mapfile -t shares < <(cluster_shares "$nodes")
    nodeLines=
    for share in "${shares[@]}"; do
      i=$((i + 1))
      nodeLines+="NodeName=farmnode$i NodeAddr=10.254.0.$((10 + i)) NodeHostname=$(hostname) CPUs=$(tr ',' '\n' <<<"$share" | wc -l) RealMemory=2000 State=UNKNOWN"$'\n'
    done
    partition="farmnode[1-$nodes]"
  else
    nodeLines="NodeName=farmnode NodeAddr=127.0.0.1 NodeHostname=$(hostname) CPUs=$cpus RealMemory=2000 State=UNKNOWN"
  fi
  cat >"$folder/slurm.conf" <<CONF
ClusterName=farmtest
SlurmctldHost=localhost($controller)
SlurmctldPort=6817
SlurmdPort=6818
$binding
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$folder/munge/socket
CredType=cred/munge
StateSaveLocation=$folder/state
SlurmdSpoolDir=$folder/spool/%n
SlurmctldPidFile=$folder/slurmctld.pid
SlurmdPidFile=$folder/slurmd-%n.pid
SlurmctldLogFile=$folder/log/slurmctld.log
SlurmdLogFile=$folder/log/slurmd-%n.log
ProctrackType=proctrack/linuxproc
TaskPlugin=$plugin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/builtin
SchedulerParameters=sched_interval=1
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
JobAcctGatherType=jobacct_gather/none
MpiDefault=none
MailProg=/bin/true
ReturnToService=2
SlurmdParameters=config_overrides
SlurmctldTimeout=30
SlurmdTimeout=30
KillWait=5
MinJobAge=3600
$nodeLines
PartitionName=farm Nodes=$partition Default=YES MaxTime=INFINITE State=UP
${CLUSTER_CONF_EXTRA:-}
CONF
  export SLURM_CONF=$folder/slurm.conf
  cluster_daemon "$folder" slurmctld slurmctld -D -c -i -f "$SLURM_CONF"
  if [ -n "$nodes" ]; then
    for i in $(seq 1 "$nodes"); do
      cluster_node "$folder" "$i" "${shares[i - 1]}"
    done
  else
    cluster_daemon "$folder" slurmd slurmd -D -f "$SLURM_CONF" -N farmnode
  fi

  local count=${nodes:-1}
  for i in $(seq 1 150); do
    [ "$(sinfo -h -N -o %T 2>/dev/null | grep -c '^idle$')" = "$count" ] && return 0
    sleep 0.2
  done
  cluster_log "the node did not come up; the daemons said:"
  tail -n 20 "$folder"/log/*.log >&2 || true
  return 1
}

cluster_stop() {
  local folder=$1
  [ -f "$folder/pids" ] || return 0
  # Running jobs end before the daemons that would clean up after them.
  if [ -n "${SLURM_CONF:-}" ] && [ -f "$SLURM_CONF" ]; then
    scancel --full --quiet --user=root 2>/dev/null || true
    local i
    for i in $(seq 1 50); do
      [ -z "$(squeue -h -t RUNNING,COMPLETING -o %i 2>/dev/null)" ] && break
      sleep 0.2
    done
  fi
  # The daemons in reverse order of their start; each gets a few seconds
  # after SIGTERM before SIGKILL.
  local line name pid
  while read -r line; do
    name=${line%%=*}
    pid=${line#*=}
    kill -TERM "$pid" 2>/dev/null || continue
    for i in $(seq 1 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
      cluster_log "$name ($pid) ignored SIGTERM; killing it"
      kill -KILL "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
  done < <(tac "$folder/pids")
  rm -f "$folder/pids"
}
