#!/usr/bin/env python3
"""The figures of one `make bench` run against the targets.

Reads out/bench.json (Google Benchmark's output; with repetitions the
medians count) and, when present,
out/bench-callgrind.json, out/bench-memory.json and out/bench-end-to-end.json; prints the per-pixel and
per-frame tables and every target with its figure; and adds all of it to
out/bench.json under "ornavel".

usage: bench/summarize.py [OUT_DIR]   (default out)
"""
import json
import os
import sys

DEPTHS = ('8', '16', 'float')


def load(path):
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return json.load(f)


def main(argv):
    out = argv[0] if argv else 'out'
    results = load(os.path.join(out, 'bench.json'))
    # With repetitions, the median of each benchmark; else its one run.
    runs = {}
    for b in results['benchmarks']:
        if b.get('run_type', 'iteration') == 'iteration' and b['run_name'] not in runs:
            runs[b['run_name']] = b
    for b in results['benchmarks']:
        if b.get('aggregate_name') == 'median':
            runs[b['run_name']] = b
    ns = lambda name, counter='per_px': runs[name][counter] * 1e9 if name in runs else None
    ms = lambda name: runs[name]['real_time'] if name in runs else None  # frames report milliseconds
    summary = {'routines': {}, 'frames': {}, 'targets': []}
    targets = summary['targets']

    def target(what, figure, limit, passed, unit=''):
        targets.append({'target': what, 'figure': figure, 'limit': limit, 'met': passed})

    # A figure shown beside the targets for what it tells, judged by none.
    def shown(what, figure):
        targets.append({'target': what, 'figure': figure, 'limit': None, 'met': None})

    # Per-pixel routines and the floor, one thread.
    print('\nPer-pixel routines, 1920 x 1080, one thread (ns per output pixel / ns per sample)')
    print('%-6s %8s %8s %8s %8s %8s %8s %8s %8s %8s %9s %8s' % ('depth', 'still', 'line1', 'line8', 'line16',
          'l16/smp', 'step', 'step/smp', 'still/wh', 'lookup', 'still/lk', 'copy'))
    for d in DEPTHS:
        r = {k: ns('routine/%s/%s' % (k, d)) for k in ('still', 'line1', 'line8', 'line16', 'step', 'still_wheel')}
        r['line16_per_sample'] = ns('routine/line16/%s' % d, 'per_sample')
        r['step_per_sample'] = ns('routine/step/%s' % d, 'per_sample')
        r['lookup'] = ns('floor/lookup/%s' % d)
        r['copy'] = ns('floor/copy/%s' % d)
        if None in r.values():
            continue
        r['still_over_floor'] = r['still'] / r['lookup']
        # What each sample past the first adds, over the still routine's whole cost.
        r['extra_sample_line_1_to_8'] = (r['line8'] - r['line1']) / 7 / r['still']
        r['extra_sample_line_8_to_16'] = (r['line16'] - r['line8']) / 8 / r['still']
        # The step blur's frame is "Wheel" (a size change blurs in steps only
        # there, not with "Flower"): its further samples are set against the
        # still pixel of the same frame, and beside it against the "Flower" one.
        r['extra_sample_step'] = (r['step'] - r['still_wheel']) / 7 / r['still_wheel']
        r['extra_sample_step_over_flower_still'] = (r['step'] - r['still']) / 7 / r['still']
        summary['routines'][d] = r
        print('%-6s %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %9.2f %8.3f' % (d, r['still'], r['line1'],
              r['line8'], r['line16'], r['line16_per_sample'], r['step'], r['step_per_sample'], r['still_wheel'],
              r['lookup'], r['still_over_floor'], r['copy']))

    # The same routines and the floor timed in interleaved rounds: a figure is
    # its median over the rounds (the mean of all of them beside it), and a
    # ratio is formed within each round and its median over the rounds taken
    # (its quartiles beside it). The routine targets take these figures
    # wherever the rounds ran.
    summary['rounds'] = {}
    round_figures = ('lookup', 'still', 'still_wheel', 'line1', 'line8', 'line16', 'step')
    round_ratios = (('still_over_floor', 'still/lk'), ('extra_sample_line_1_to_8', 'line 1-8'),
                    ('extra_sample_line_8_to_16', 'line 8-16'), ('extra_sample_step', 'step'),
                    ('extra_sample_step_over_flower_still', 'step/flw'))
    for d in DEPTHS:
        b = runs.get('routine/rounds/%s' % d)
        if b is None:
            continue
        if not summary['rounds']:
            print('\nThe same, in %d interleaved rounds: ns per output pixel, median over the rounds (mean)'
                  % b['rounds'])
            print('%-6s' % 'depth' + ''.join('%16s' % f for f in round_figures))
        summary['rounds'][d] = {k: b[k] for k in b if any(k.startswith(f) for f in round_figures)
                                or any(k.startswith(r) for r, _ in round_ratios)}
        summary['rounds'][d]['rounds'] = b['rounds']
        print('%-6s' % d + ''.join('%16s' % ('%.2f (%.2f)' % (b[f], b[f + '_mean'])) for f in round_figures))
    if summary['rounds']:
        print('Ratios formed within each round: median over the rounds (first - third quartile)')
        print('%-6s' % 'depth' + ''.join('%22s' % label for _, label in round_ratios))
        for d, r in summary['rounds'].items():
            print('%-6s' % d + ''.join('%22s' % ('%.3f (%.3f-%.3f)' % (r[k], r[k + '_q1'], r[k + '_q3']))
                                       for k, _ in round_ratios))

    # Whole frames through MainEntry and through the frei0r filter's
    # f0r_update: per frame and thread count, the time and the speed-up.
    summary['filter'] = {}
    summary['ceiling'] = {}
    most_threads = {}
    for prefix, key, title, order in (
            ('frame/', 'frames', 'Whole frames through MainEntry, 1920 x 1080',
             lambda n: (DEPTHS.index(n.split('/')[3]), n)),
            ('filter/', 'filter', 'Whole frames through the frei0r filter (f0r_update), still', lambda n: n),
            ('ceiling/', 'ceiling', 'Reference kernels through the same thread pool, 1080 row-sized tasks',
             lambda n: n)):
        names = sorted({n.split('/threads:')[0] for n in runs if n.startswith(prefix)}, key=order)
        threads = sorted({int(n.split('/threads:')[1].split('/')[0]) for n in runs if n.startswith(prefix)})
        most_threads[key] = max(threads) if threads else 1
        if names:
            print('\n%s (ms per frame, speed-up over one thread)' % title)
            print('%-24s' % 'frame' + ''.join('%16s' % ('%d thr' % t) for t in threads))
        for name in names:
            times = {t: ms('%s/threads:%d/real_time' % (name, t)) for t in threads}
            if times.get(1) is None:
                continue
            summary[key][name] = {str(t): {'ms': v, 'speedup': times[1] / v} for t, v in times.items() if v}
            print('%-24s' % name[len(prefix):] + ''.join(
                '%16s' % ('%.2f (x%.1f)' % (v, times[1] / v) if v else '-') for v in times.values()))

    # The pool's wake-up: from Run to the last thread's first task, and from
    # there to Run's return, per thread count.
    wake = {}
    for name, b in sorted(runs.items(), key=lambda item: int(item[0].split('/threads:')[1].split('/')[0])
                          if item[0].startswith('pool/wake/threads:') else 0):
        if name.startswith('pool/wake/threads:') and 'last_start_us' in b:
            wake[name.split('/threads:')[1].split('/')[0]] = {'last_start_us': b['last_start_us'],
                                                              'finish_us': b['finish_us']}
    if wake:
        summary['pool_wake'] = wake
        print('\nThe pool waking for one task per thread (us): ' + ', '.join(
            '%s thr %.1f to the last start + %.1f to return' % (t, w['last_start_us'], w['finish_us'])
            for t, w in wake.items()))

    # Targets.
    routine_targets = dict(summary['routines'], **summary['rounds'])
    r8 = routine_targets.get('8')
    if r8:
        target('still 8-bit routine, ns per pixel (one core)', r8['still'], 14, r8['still'] <= 14)
        target('still 8-bit routine over the floor (rotated lookup)', r8['still_over_floor'], 1.3,
               r8['still_over_floor'] <= 1.3)
    for d, r in routine_targets.items():
        for key, label in (('extra_sample_line_1_to_8', 'line blur 1 to 8 samples'),
                           ('extra_sample_line_8_to_16', 'line blur 8 to 16 samples'),
                           ('extra_sample_step', 'step blur ("Wheel")')):
            depth = d if d == 'float' else d + '-bit'
            target('%s, %s: each further sample over the still pixel' % (label, depth), r[key], 1.15,
                   r[key] <= 1.15)
    # The same speed-ups and the ceiling's, measured in alternating rounds
    # (one thread, then all, within each round; the median over the rounds).
    scaling = {}
    for name, b in runs.items():
        if name.startswith('scaling/') and 'speedup' in b:
            scaling[name[len('scaling/'):].split('/iterations:')[0]] = b
    keys = ('speedup', 'speedup_q1', 'speedup_q3', 'one_ms', 'all_ms', 'rounds', 'ceiling_speedup', 'share')
    summary['scaling_rounds'] = {n: {k: b[k] for k in keys if k in b} for n, b in scaling.items()}
    if scaling:
        print('\nSpeed-up on all threads over one, in alternating rounds: median (quartiles), ms on one / on all;')
        print('for frames, the multiply-add kernel\'s speed-up timed beside them in each round, and their share of it')
        for n, b in sorted(scaling.items()):
            beside = ('   beside: x%5.2f, share %4.2f' % (b['ceiling_speedup'], b['share'])
                      if 'ceiling_speedup' in b else '')
            print('%-28s x%5.2f (%5.2f - %5.2f)  %8.2f / %6.2f%s' % (n, b['speedup'], b['speedup_q1'],
                                                                     b['speedup_q3'], b['one_ms'], b['all_ms'],
                                                                     beside))

    # A speed-up on every core and how it was measured: the rounds' figure
    # where they ran, else the quotient of the two runs; None without either.
    def speedup_of(name, frame, cores):
        if cores <= 1:
            return None
        if name in scaling:
            return scaling[name]['speedup'], ' (rounds)'
        if str(cores) in frame:
            return frame[str(cores)]['speedup'], ''
        return None

    # Speed-ups on every core, judged against what the machine allows at the
    # moment: the share of the multiply-add kernel's speed-up, timed beside
    # the frame in each of the same rounds, at least 0.85. No fixed speed-up
    # is a target: on a machine shared with other work no code reaches one
    # set for an idle machine, the kernel included. Without the rounds (a
    # BENCH_FILTER that left them out) the speed-up is shown, unjudged.
    share_limit = 0.85
    # The rounds run "all" on every core the benchmark found.
    all_cores = results['context'].get('num_cpus', 0)

    def speedup_target(what, name, frame, cores):
        if name in scaling and 'share' in scaling[name]:
            b = scaling[name]
            target('%s: share of the multiply-add kernel\'s x%.1f (x%.1f, %d thr)'
                   % (what, b['ceiling_speedup'], b['speedup'], all_cores), b['share'], share_limit,
                   b['share'] >= share_limit)
            return
        found = speedup_of(name, frame, cores)
        if found:
            speedup, how = found
            shown('%s, speed-up on %d threads%s' % (what, cores, how), speedup)
    cores = most_threads['frames']
    for protocol, what in (('smart', 'smart, as the renderer'), ('classic', 'classic')):
        name = 'frame/%s/still/8' % protocol
        speedup_target('still 8-bit frame, Host::Render (%s)' % what, name, summary['frames'].get(name, {}),
                       cores)
    filter_cores = most_threads['filter']
    for size in ('1080p', '4k'):
        name = 'filter/still/%s' % size
        speedup_target('still frame, frei0r filter, %s' % size, name, summary['filter'].get(name, {}),
                       filter_cores)
    # Beside them, what the machine allows: the reference kernels' speed-ups on
    # the same thread count, through the same pool, in the same run. Not
    # targets; they bound what a frame's speed-up can reach here.
    ceiling = []
    for name, frame in summary['ceiling'].items():
        found = speedup_of(name, frame, cores)
        if found:
            ceiling.append('%s x%.1f%s' % (name[len('ceiling/'):], found[0], found[1]))
    summary['ceiling_line'] = ('machine ceiling on %d threads, the same pool: %s' % (cores, ', '.join(ceiling))
                               if ceiling else None)
    # Where the smart frame's time goes on every core, from its rows' times.
    timeline = runs.get('timeline/frame/smart/still/8/iterations:1/real_time')
    summary['timeline_line'] = None
    if timeline and 'capacity' in timeline:
        keys = ('row_us_one', 'row_us_all', 'row_slowdown', 'thread_fastest', 'thread_slowest', 'threads',
                'capacity', 'achieved', 'efficiency', 'outside_us', 'fresh_world_us', 'frames')
        summary['timeline'] = {k: timeline[k] for k in keys if k in timeline}
        t = summary['timeline']
        print('\nThe still 8-bit smart frame\'s rows timed, one thread against all (%d frames; medians)' % t['frames'])
        print('  a row: %.1f us on one thread, %.1f us on all (x%.2f); threads from x%.2f to x%.2f of the '
              'one-thread row' % (t['row_us_one'], t['row_us_all'], t['row_slowdown'], t['thread_fastest'],
                                  t['thread_slowest']))
        print('  %.0f threads took part; their row rates allow x%.2f, the frame reached x%.2f (%.0f %% of it)'
              % (t['threads'], t['capacity'], t['achieved'], 100 * t['efficiency']))
        print('  outside the rows: %.0f us a frame; a fresh world (Host::Render) adds %.0f us'
              % (t['outside_us'], t['fresh_world_us']))
        summary['timeline_line'] = ('rows timed: the threads\' row rates allow x%.1f, the frame used %.0f %% of '
                                    'that; a fresh world costs %.0f us' % (t['capacity'], 100 * t['efficiency'],
                                                                          t['fresh_world_us']))
    last_speedup = len(targets)

    # The preview: a parameter change to image bytes, 1920 x 1080, all cores.
    preview = {q: ms('preview/%s/real_time' % q) for q in ('draft', 'full', 'exact')}
    if None not in preview.values():
        summary['preview_ms'] = preview
        print('\nPreview, parameter change to image bytes, 1920 x 1080, all cores (ms): draft JPEG %.2f, '
              'full JPEG %.2f, exact PNG %.2f' % (preview['draft'], preview['full'], preview['exact']))
        target('preview draft (JPEG, host downsampling), ms', preview['draft'], 15, preview['draft'] <= 15)
        target('preview full quality (JPEG), ms', preview['full'], 40, preview['full'] <= 40)
    # The same at 3840 x 2160 (the JPEG in strips on several cores).
    preview4k = {q: ms('preview/%s-4k/real_time' % q) for q in ('draft', 'full')}
    if None not in preview4k.values():
        summary['preview_4k_ms'] = preview4k
        print('Preview at 3840 x 2160 (ms): draft JPEG %.2f, full JPEG %.2f' % (preview4k['draft'], preview4k['full']))
        target('preview 4K draft (JPEG, host downsampling), ms', preview4k['draft'], 15, preview4k['draft'] <= 15)
        target('preview 4K full quality (JPEG), ms', preview4k['full'], 20, preview4k['full'] <= 20)

    # The page's answer while 100 slow clients hold connections.
    answer = ms('preview/answer-under-100-slow-clients/iterations:20/real_time')
    if answer is not None:
        summary['preview_answer_under_slow_clients_ms'] = answer
        target('preview answer under 100 slow clients, ms', answer, 2000, answer <= 2000)

    callgrind = load(os.path.join(out, 'bench-callgrind.json'))
    if callgrind:
        summary['instructions_per_pixel'] = callgrind
    memory = load(os.path.join(out, 'bench-memory.json'))
    if memory:
        summary['memory'] = memory
        # The whole process's peak holds the program's own footprint (code
        # and the libraries the image I/O maps), which does not grow with
        # the frame: shown, and the part above the footprint judged.
        shown('4K float render, peak resident MiB (the whole process)', memory['peak_bytes'] / 2**20)
        target('4K float render, peak above the program footprint, MiB',
               memory['peak_above_footprint_bytes'] / 2**20, memory['budget_bytes'] / 2**20,
               memory['peak_above_footprint_bytes'] <= memory['budget_bytes'])

    end_to_end = load(os.path.join(out, 'bench-end-to-end.json'))
    if end_to_end:
        summary['end_to_end'] = end_to_end
        for name, pair in end_to_end['pairs'].items():
            limit = pair.get('target', 0.85)
            target('end to end, %s: ornavel fps over ffmpeg alone (%.1f over %.1f)'
                   % (name, pair['ornavel_fps'], pair['floor_fps']), pair['ratio'], limit, pair['ratio'] >= limit)
        if 'seek' in end_to_end:
            seek = end_to_end['seek']
            target('--frame N of a 1-hour 1080p file: s beyond ffmpeg\'s accurate seek (%.2f s over %.2f s)'
                   % (seek['ornavel_seconds'], seek['ffmpeg_seconds']), seek['extra_seconds'],
                   seek['target_extra_seconds'], seek['extra_seconds'] <= seek['target_extra_seconds'])
        memory = end_to_end['memory']
        target('4K float movie render, peak resident in float worlds', memory['peak_over_world'], 6,
               memory['peak_over_world'] < 6)

    print('\nTargets (load average at the start: %s)' % ', '.join(
        '%.2f' % v for v in results['context'].get('load_avg', [])))
    for i, t in enumerate(targets):
        if t['met'] is None:
            print('  %-4s %-72s %8.2f' % ('', t['target'], t['figure']))
        else:
            print('  %-4s %-72s %8.2f  (limit %.2f)' % ('met' if t['met'] else 'MISS', t['target'], t['figure'],
                                                       t['limit']))
        if i + 1 == last_speedup and summary['ceiling_line']:
            print('       (%s)' % summary['ceiling_line'])
        if i + 1 == last_speedup and summary['timeline_line']:
            print('       (%s)' % summary['timeline_line'])
    results['ornavel'] = summary
    with open(os.path.join(out, 'bench.json'), 'w') as f:
        json.dump(results, f, indent=1)


if __name__ == '__main__':
    main(sys.argv[1:])
