package com.brivanta.velvetcove;

/**
 * Desktop test stand-in for the phone's host activity: the same static methods the game
 * calls, which only write down what they were asked ("loadAd:2", ...) for the test to read.
 */
public final class AppActivity {
    /** What getUniqueID answers. */
    public static final String UNIQUE_ID = "java-host-42";

    private static final StringBuilder log = new StringBuilder();

    private AppActivity() {}

    static void record(StringBuilder into, String call) {
        synchronized (into) {
            if (into.length() > 0) into.append(',');
            into.append(call);
        }
    }

    /** Asks for an ad of the given kind to be loaded. */
    public static void loadAd(int kind) { record(log, "loadAd:" + kind); }

    /** Asks for an ad of the given kind to be shown. */
    public static void showAd(int kind) { record(log, "showAd:" + kind); }

    /** Asks for an ad of the given kind to be hidden. */
    public static void hideAd(int kind) { record(log, "hideAd:" + kind); }

    /** This device's id. */
    public static String getUniqueID() {
        record(log, "getUniqueID");
        return UNIQUE_ID;
    }

    /** Every call so far, oldest first, comma-separated. */
    public static String calls() {
        synchronized (log) { return log.toString(); }
    }

    /** Forgets the calls so far. */
    public static void reset() {
        synchronized (log) { log.setLength(0); }
    }

    /** How many live threads carry the given name. */
    public static int threadsNamed(String name) {
        int count = 0;
        for (Thread t : Thread.getAllStackTraces().keySet()) {
            if (t.isAlive() && t.getName().equals(name)) ++count;
        }
        return count;
    }
}
