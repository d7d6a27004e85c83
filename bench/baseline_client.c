/* The client's steps in plain C on POSIX with no layer: the yardstick for
   what the project's Client costs. */
#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    setvbuf(stdout, NULL, _IONBF, 0);
    if (argc != 3) {
        printf("Usage:\t client1 [hostname] [portno]");
        return 1;
    }
    unsigned short port = (unsigned short)atoi(argv[2]);

    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) {
        printf("Error %d: no more socket resources\n", errno);
        return 1;
    }
    /* The result is already in network byte order, the form in which gethostbyaddr expects its
       four bytes. */
    in_addr_t address = inet_addr(argv[1]);
    struct hostent *host = gethostbyaddr(&address, 4, AF_INET);
    if (host == NULL) {
        /* Resolver failures are reported in h_errno, not errno. */
        printf("Error %d: cannot resolve hostname\n", h_errno);
        return 1;
    }
    struct sockaddr_in server;
    memset(&server, 0, sizeof server);
    server.sin_family = AF_INET;
    /* These bytes are in network order too, so they are copied unchanged, while the port needs
       htons. */
    memcpy(&server.sin_addr, host->h_addr_list[0], 4);
    server.sin_port = htons(port);
    if (connect(s, (struct sockaddr *)&server, sizeof server) != 0) {
        printf("Error %d: cannot connect to server\n", errno);
        return 1;
    }
    printf("You are connected to the server\n");
    /* 13 is the 12 characters plus the terminating zero, which the server's comparison includes. */
    send(s, "HELLO SERVER", 13, MSG_NOSIGNAL);

    char answer[4096];
    /* If the receive times out or fails, the text printed below is empty. */
    memset(answer, 0, sizeof answer);
    struct timeval bound = {30, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    recv(s, answer, sizeof answer, 0);
    /* The precision stops printf at the buffer's end when 4096 bytes arrive without a zero. */
    printf("server says %.*s\n", (int)sizeof answer, answer);
    close(s);
    return 0;
}
