/* The server's steps in plain C on POSIX threads with no layer: the
   yardstick for what the project's Server costs. "baseline_server PORT 0"
   serves until it is killed, for measuring clients. */
#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

/* Takes over the socket it is handed and closes it on both paths, so the caller must not close it
   once this runs. The descriptor travels by value inside the pointer, which leaves no shared
   variable for the next accept to overwrite. */
static void *serve_one(void *argument)
{
    int s = (int)(intptr_t)argument;
    char greeting[4096];
    /* A receive that fails or times out leaves the buffer all zero, so it falls into the mismatch
       branch instead of comparing indeterminate bytes. */
    memset(greeting, 0, sizeof greeting);
    struct timeval bound = {30, 0};
    /* Without the bound a silent client would hold its thread, and the join in main, for good. */
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    recv(s, greeting, sizeof greeting, 0);
    /* The 13 bytes are 12 characters and the terminating zero, so HELLO SERVERS fails at the last
       byte compared. */
    if (memcmp(greeting, "HELLO SERVER", 13) == 0)
        send(s, "HELLO CLIENT", 13, MSG_NOSIGNAL);
    else
        printf("Application:  client not using expected protocol %.*s\n", (int)sizeof greeting, greeting);
    close(s);
    return NULL;
}

int main(int argc, char **argv)
{
    /* Unbuffered, so that lines already printed are not lost when the process is killed. */
    setvbuf(stdout, NULL, _IONBF, 0);
    /* The cast keeps the low 16 bits: 75535 becomes 9999. */
    unsigned short port = argc >= 2 ? (unsigned short)atoi(argv[1]) : 9999;
    int clients = argc >= 3 ? atoi(argv[2]) : 3;
    if (clients < 0 || clients > 3)
        clients = 3;  /* the thread table's size, as the Server's */

    int listener = socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0) {
        printf("Error: out of socket resources\n");
        return 1;
    }
    in_addr_t host = inet_addr("127.0.0.1");
    /* The record found is not used; only a failed lookup matters, and it ends the program before
       the port is bound. */
    if (gethostbyaddr(&host, 4, AF_INET) == NULL) {
        printf("Error %d: cannot resolve hostname\n", h_errno);
        return 1;
    }
    int reuse = 1;
    /* Has to precede bind, which could otherwise refuse a port whose earlier connections are still
       in TIME_WAIT. */
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    struct sockaddr_in local;
    memset(&local, 0, sizeof local);
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(listener, (struct sockaddr *)&local, sizeof local) != 0) {
        printf("Error %d: Error: unable to bind socket\n\n", errno);
        return 1;
    }
    if (listen(listener, 5) != 0) {
        printf("Error %d: Error: listen failed\n\n", errno);
        return 1;
    }

    pthread_t threads[3];
    int started[3] = {0, 0, 0}; /* joined only when running: an id is set only then */
    /* A connection whose thread fails to start still counts, so the index stays below 3 and its
       slot stays unmarked. */
    for (int accepted = 0; clients == 0 || accepted < clients; accepted++) {
        struct sockaddr_in peer;
        socklen_t length = sizeof peer;
        int s = accept(listener, (struct sockaddr *)&peer, &length);
        if (s < 0) {
            printf("Error %d: Error: accept failed\n\n", errno);
            break;
        }
        /* Without a limit, clients are served one after another on this thread and the thread
           table is not touched. */
        if (clients == 0) {
            serve_one((void *)(intptr_t)s);
            continue;
        }
        printf("Accepted connection from client at %s\n", inet_ntoa(peer.sin_addr));
        pthread_attr_t settings;
        pthread_attr_init(&settings);
        pthread_attr_setstacksize(&settings, 1 << 20);
        int result = pthread_create(&threads[accepted], &settings, serve_one, (void *)(intptr_t)s);
        pthread_attr_destroy(&settings);
        /* pthread_create returns its error number instead of setting errno. No thread took the
           socket over, so it is closed here. */
        if (result != 0) {
            printf("Error %d: Error: unable to start thread\n\n", result);
            close(s);
            continue;
        }
        started[accepted] = 1;
    }
    /* Returning from main ends the process, so running threads are waited for first. */
    for (int i = 0; i < clients && i < 3; i++) {
        if (started[i])
            pthread_join(threads[i], NULL);
    }
    printf("Last thread to finish was thread #%d\n", clients - 1);
    for (int i = 0; i < clients && i < 3; i++)
        printf("Thread %d terminou: codigo=0\n", i);
    printf("Server is down\n");
    close(listener);
    return 0;
}
