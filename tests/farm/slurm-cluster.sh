# A single-machine Slurm cluster for tests, sourced by a test script.
#
#   cluster_start FOLDER CPUS   munged, slurmctld and slurmd with everything in
#                               FOLDER (key, config, state, spool, logs); exports
#                               SLURM_CONF so sbatch, squeue, sacct and scancel
#                               talk to it; returns once the node is idle.
#   cluster_stop FOLDER         stops every daemon cluster_start started, by the
#                               pid it wrote into FOLDER/pids, jobs first.
#
# Call it from inside a network and process namespace of its own (see
# FarmTest.sh): the daemons listen on 127.0.0.1 there, where nothing outside
# the namespace reaches them and no port can collide with another test run,
# and the namespace's end takes with it anything a stop could not reach.

cluster_log() { echo "cluster: $*" >&2; }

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

cluster_start() {
  local folder=$1 cpus=$2
  mkdir -p "$folder"/{munge,state,spool/farmnode,log}
  chmod 700 "$folder" "$folder/munge"
  : >"$folder/pids"
  cluster_network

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

  cat >"$folder/slurm.conf" <<CONF
ClusterName=farmtest
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=6817
SlurmdPort=6818
CommunicationParameters=NoInAddrAny,NoCtldInAddrAny
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$folder/munge/socket
CredType=cred/munge
StateSaveLocation=$folder/state
SlurmdSpoolDir=$folder/spool/%n
SlurmctldPidFile=$folder/slurmctld.pid
SlurmdPidFile=$folder/slurmd.pid
SlurmctldLogFile=$folder/log/slurmctld.log
SlurmdLogFile=$folder/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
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
NodeName=farmnode NodeAddr=127.0.0.1 NodeHostname=$(hostname) CPUs=$cpus RealMemory=2000 State=UNKNOWN
PartitionName=farm Nodes=farmnode Default=YES MaxTime=INFINITE State=UP
CONF
  export SLURM_CONF=$folder/slurm.conf
  cluster_daemon "$folder" slurmctld slurmctld -D -c -i -f "$SLURM_CONF"
  cluster_daemon "$folder" slurmd slurmd -D -f "$SLURM_CONF" -N farmnode

  for i in $(seq 1 100); do
    [ "$(sinfo -h -n farmnode -o %T 2>/dev/null)" = idle ] && return 0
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
