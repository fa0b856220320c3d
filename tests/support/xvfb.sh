# Sourced by the test scripts that need an X display of their own. start_xvfb WORK starts Xvfb on a free
# display (it picks the number and writes it to the descriptor it is given), leaves its process id in
# xvfb_pid and exports DISPLAY; a script whose Xvfb does not come up ends with its log.
start_xvfb() {
    local work=$1
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    [ -s "$work/display" ] || { echo "Xvfb did not start:"; cat "$work/xvfb.log"; exit 1; }
    export DISPLAY=":$(cat "$work/display")"
}
